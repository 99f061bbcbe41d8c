// Replays saved inputs through a fuzz target without libFuzzer, so that the regression
// and seed corpora run in the normal build and test suite (also under the sanitizers).
//
//   replay_<target> PATH...   every regular file of each folder PATH (searched
//                             recursively, in name order), or PATH itself when it is a
//                             file; a PATH that does not exist is passed over
//
// A broken invariant aborts inside the target; a clean pass prints the number of inputs.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_regular_file(path, error)) {
            inputs.push_back(path);
            continue;
        }
        // A target without a regression folder yet has nothing there to replay.
        if (!fs::exists(path, error)) {
            std::fprintf(stderr, "%s: no %s, nothing to replay from there\n", argv[0], argv[i]);
            continue;
        }
        if (!fs::is_directory(path, error)) {
            std::fprintf(stderr, "%s: neither file nor folder: %s\n", argv[0], argv[i]);
            return 2;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());

    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 2;
        }
        // Named first, so that a crash report shows which input caused it.
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
        // A copy of exactly the input's size, as libFuzzer hands it over.
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        static const uint8_t empty = 0;
        LLVMFuzzerTestOneInput(data.empty() ? &empty : data.data(), data.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
