// The projection definition file: 8-bit text lines, LF or CR LF line ends.
//   line 1  a tag line ("<ZELNAR_Projection>"), not looked at
//   line 2  source CRS definition, handed to PROJ byte for byte
//   line 3  target CRS definition
//   later lines are not read.
// A line holds at most 511 characters; a longer one ends the reading (its first 511
// characters still count when it is line 2 or 3), and a missing line is empty text.

#include "CProjection.h"

#include "HostPaths.h"

#include <filesystem>
#include <fstream>
#include <system_error>

const std::string g_projFileName = "zelnar_projv6.txt";

namespace {

constexpr size_t kMaxLineLength = 511;

const char kDefaultContent[] =
    "<ZELNAR_Projection>\r\n"
    "EPSG:4326\r\n"
    "+proj=merc +units=cm +ellps=WGS84\r\n";

// Reads one line into `line`; once the reading has ended (at the end of the file, or
// after a line that was too long, whose first 511 characters are still handed back),
// every later line is empty.
void readLine(std::istream& in, std::string& line, bool& ended)
{
    line.clear();
    if (ended)
        return;
    std::string raw;
    bool sawLineEnd = false;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            break;
        if (c == '\n') {
            sawLineEnd = true;
            break;
        }
        raw.push_back(static_cast<char>(c));
        // One character beyond the limit (plus a possible CR) is enough to tell an
        // overlong line; nothing more of it is needed.
        if (raw.size() > kMaxLineLength + 1)
            break;
    }
    if (sawLineEnd && !raw.empty() && raw.back() == '\r')
        raw.pop_back();
    if (raw.size() > kMaxLineLength) {
        line = raw.substr(0, kMaxLineLength);
        ended = true;
        return;
    }
    line = raw;
    if (!sawLineEnd)
        ended = true;
}

// True when `path` exists (following links). When the test itself fails for another
// reason than absence, such as a folder without access, the file is taken as
// present: the tool then does not try to write it, and the run goes on.
bool existsOrUnknown(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(toHostPath(path), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        return true;
    return std::filesystem::exists(status);
}

} // namespace

int32_t CProjection::init()
{
    const char* programData = getEnvironmentVariable("ProgramData");
    const std::string path =
        std::string(programData != nullptr ? programData : "") + "\\Pluvenor\\zelnar\\" + g_projFileName;

    if (!existsOrUnknown(path)) {
        // The folder is never created: when it is missing the open fails silently.
        std::ofstream out(toHostPath(path), std::ios::out | std::ios::binary | std::ios::trunc);
        if (out.is_open())
            out.write(kDefaultContent, sizeof kDefaultContent - 1);
    }

    m_projFilePath = path;
    readProjectionFile(m_projFilePath);
    return createTransformation() == -1 ? -1 : 0;
}

void CProjection::readProjectionFile(const std::string& path)
{
    // Line ends are handled by readLine, so the bytes are read untranslated. A folder
    // counts as a file that cannot be opened and leaves the definitions as they are.
    std::ifstream in;
    if (!openInputFile(in, path))
        return;
    bool ended = false;
    std::string line1, line2, line3;
    readLine(in, line1, ended);
    readLine(in, line2, ended);
    readLine(in, line3, ended);
    m_sourceCrs = line2;
    m_targetCrs = line3;
}
