// vexalgen: writes a realistic multibeam survey as ".vexal" datagram files, for demos,
// end-to-end tests and benchmarks.
//
// The survey: a ship at about 2.5 m/s runs lawnmower lines of about 1.5 km, 100 to 150 m
// apart, joined by half-circle turns, wandering a metre or two off the ideal line. It
// carries a dual-fan multibeam echosounder pinging at about 1 Hz: every ping is two "#MRZ"
// datagrams (fan 0 the port half of the swath, fan 1 the starboard half) with the same
// ping number, a position sensor writing "#SPO" at 1 Hz, an attitude sensor writing
// "#SKM" at 10 Hz, heave "#CHE" at 1 Hz, sound velocity "#SVT" every 10 s and the
// installation parameters "#IIP" at the start of every file and every half hour.
// Options change the echosounder (one fan per ping, another ping rate) or leave the
// pings alone in the files, for surveys that stress one part of the indexer.
//
// Every datagram is built into one reused chunk buffer that is written with large
// fwrite calls, so a gigabyte takes a few seconds. All randomness comes from one
// generator seeded by --seed, and nothing depends on the wall clock: the same options
// give byte-identical files.

#include "DatagramBuilder.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr int64_t kNsPerSec = 1000000000;

// The indexer reads a ping datagram into a buffer of this size; the generated pings stay
// within it.
constexpr size_t kMaxPingDatagram = 366456;
constexpr unsigned kMaxBeams = 3000;

// ---------------------------------------------------------------------------------------
// Options

struct Options
{
    double durationSec = 600;
    bool bySize = false;
    uint64_t sizeBytes = 0;
    unsigned files = 1;
    unsigned beams = 256;
    unsigned fans = 2;
    double pingIntervalSec = 1;
    bool pingsOnly = false;
    uint64_t seed = 1;
    uint32_t startTime = 1600000000;
    double latitude = 59.9;
    double longitude = 10.7;
    unsigned filler = 0;
    std::string truthPath;
    std::string output;
};

const char* const kUsage =
    "usage: vexalgen [options] OUTPUT\n"
    "Writes a generated multibeam survey (lawnmower lines, dual-fan pings at about 1 Hz,\n"
    "positions at 1 Hz, attitude and other datagrams in between) as .vexal datagrams.\n"
    "\n"
    "  --duration SECONDS    survey time per file (default 600)\n"
    "  --size BYTES          instead of a duration: write until each file holds at least\n"
    "                        BYTES; suffixes K, M, G (powers of 1024) allowed\n"
    "  --files N             N files continuing one survey; OUTPUT is then a folder (created\n"
    "                        if missing) holding line-001.vexal, line-002.vexal, ...;\n"
    "                        with the default 1, OUTPUT is the file itself\n"
    "  --beams N             beams per fan, 0 to 3000 (default 256)\n"
    "  --fans N              receiver fans per ping, 1 or 2 (default 2); one fan covers\n"
    "                        the whole swath in a single datagram\n"
    "  --ping-interval SECONDS  time from one ping to the next, give or take 30 ms\n"
    "                        (default 1)\n"
    "  --pings-only          write the pings alone: no positions, attitude, installation\n"
    "                        parameters or other datagrams\n"
    "  --seed N              random seed (default 1); the same seed gives the same bytes\n"
    "  --start-time SECONDS  datagram time of the first datagram (default 1600000000)\n"
    "  --lat DEG --lon DEG   start position (default 59.9 10.7); |lat| at most 85\n"
    "  --filler N            after every datagram, N small datagrams (100 to 220 bytes) of\n"
    "                        types the indexer skips, 0 to 100000 (default 0)\n"
    "  --truth FILE          also write \"timeMs,latitude,longitude\" for every #SPO datagram\n"
    "  --help                show this text\n";

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "vexalgen: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "vexalgen: %s\n(try vexalgen --help)\n", message.c_str());
    std::exit(2);
}

bool parseUnsigned(const std::string& text, uint64_t* out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *out = v;
    return true;
}

bool parseDouble(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// "1000", "64K", "1G": a byte count, the suffixes being powers of 1024.
bool parseSize(std::string text, uint64_t* out)
{
    uint64_t factor = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K': case 'k': factor = 1ull << 10; break;
        case 'M': case 'm': factor = 1ull << 20; break;
        case 'G': case 'g': factor = 1ull << 30; break;
        default: break;
        }
        if (factor != 1)
            text.pop_back();
    }
    uint64_t v = 0;
    if (!parseUnsigned(text, &v) || v > UINT64_MAX / factor)
        return false;
    *out = v * factor;
    return true;
}

Options parseOptions(int argc, char* argv[])
{
    Options o;
    bool haveDuration = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--pings-only") {
            o.pingsOnly = true;
            continue;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!o.output.empty())
                usageError("more than one OUTPUT given: " + o.output + " and " + arg);
            o.output = arg;
            continue;
        }
        std::string value;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else {
            if (i + 1 >= argc)
                usageError("option " + arg + " needs a value");
            value = argv[++i];
        }
        uint64_t u = 0;
        double d = 0;
        if (arg == "--duration") {
            if (!parseDouble(value, &d) || d < 0 || d > 4.0e9)
                usageError("--duration needs a number of seconds, not '" + value + "'");
            o.durationSec = d;
            haveDuration = true;
        } else if (arg == "--size") {
            if (!parseSize(value, &u))
                usageError("--size needs a byte count (suffix K, M or G allowed), not '" + value + "'");
            o.sizeBytes = u;
            o.bySize = true;
        } else if (arg == "--files") {
            if (!parseUnsigned(value, &u) || u < 1 || u > 99999)
                usageError("--files needs a count from 1 to 99999, not '" + value + "'");
            o.files = static_cast<unsigned>(u);
        } else if (arg == "--beams") {
            if (!parseUnsigned(value, &u) || u > kMaxBeams)
                usageError("--beams needs a count from 0 to " + std::to_string(kMaxBeams) + ", not '" + value + "'");
            o.beams = static_cast<unsigned>(u);
        } else if (arg == "--fans") {
            if (!parseUnsigned(value, &u) || u < 1 || u > 2)
                usageError("--fans needs 1 or 2, not '" + value + "'");
            o.fans = static_cast<unsigned>(u);
        } else if (arg == "--ping-interval") {
            if (!parseDouble(value, &d) || d < 0.1 || d > 86400)
                usageError("--ping-interval needs seconds from 0.1 to 86400, not '" + value + "'");
            o.pingIntervalSec = d;
        } else if (arg == "--seed") {
            if (!parseUnsigned(value, &u))
                usageError("--seed needs an unsigned integer, not '" + value + "'");
            o.seed = u;
        } else if (arg == "--start-time") {
            if (!parseUnsigned(value, &u) || u > UINT32_MAX)
                usageError("--start-time needs whole seconds from 0 to 4294967295, not '" + value + "'");
            o.startTime = static_cast<uint32_t>(u);
        } else if (arg == "--lat") {
            if (!parseDouble(value, &d) || std::fabs(d) > 85)
                usageError("--lat needs degrees from -85 to 85, not '" + value + "'");
            o.latitude = d;
        } else if (arg == "--lon") {
            if (!parseDouble(value, &d) || std::fabs(d) > 1000)
                usageError("--lon needs degrees, not '" + value + "'");
            o.longitude = d;
        } else if (arg == "--filler") {
            if (!parseUnsigned(value, &u) || u > 100000)
                usageError("--filler needs a count from 0 to 100000, not '" + value + "'");
            o.filler = static_cast<unsigned>(u);
        } else if (arg == "--truth") {
            if (value.empty())
                usageError("--truth needs a file name");
            o.truthPath = value;
        } else {
            usageError("unknown option " + arg);
        }
    }
    if (o.output.empty())
        usageError("no OUTPUT given");
    if (haveDuration && o.bySize)
        usageError("--duration and --size exclude each other");
    return o;
}

// ---------------------------------------------------------------------------------------
// Randomness: splitmix64, the same sequence on every host and library.

class Random
{
public:
    explicit Random(uint64_t seed) : m_state(seed ^ 0x6A09E667F3BCC909ull) {}

    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double low, double high) { return low + (high - low) * unit(); }
    // Uniform integer in [0, n).
    uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(double p) { return unit() < p; }

private:
    uint64_t m_state;
};

// ---------------------------------------------------------------------------------------
// The survey path in a local east/north plane (metres from the start point), as straight
// lines and half-circle turns. Headings are radians clockwise from north.

struct Pose
{
    double east;
    double north;
    double heading;
};

struct Segment
{
    double startDistance; // distance along the path where the segment begins
    double length;
    double east0, north0, heading0;
    double curvature; // 0 for a line; positive turns to starboard (clockwise)

    Pose at(double s) const
    {
        if (curvature == 0)
            return {east0 + s * std::sin(heading0), north0 + s * std::cos(heading0), heading0};
        const double h = heading0 + curvature * s;
        return {east0 + (std::cos(heading0) - std::cos(h)) / curvature,
                north0 + (std::sin(h) - std::sin(heading0)) / curvature, h};
    }
};

class SurveyPath
{
public:
    explicit SurveyPath(Random& random) : m_random(random)
    {
        m_firstHeading = random.uniform(0, 2 * kPi);
        appendLine({0, 0, m_firstHeading});
    }

    Pose at(double distance)
    {
        while (distance >= m_segments.back().startDistance + m_segments.back().length)
            extend();
        // Segments behind the ship are never asked for again.
        while (m_segments.size() > 1 && distance >= m_segments[1].startDistance)
            m_segments.pop_front();
        const Segment& seg = m_segments.front();
        return seg.at(distance - seg.startDistance);
    }

private:
    void appendLine(const Pose& start)
    {
        Segment line{m_end, m_random.uniform(1460, 1540), start.east, start.north, start.heading, 0};
        m_end += line.length;
        m_segments.push_back(line);
    }

    // After a line, a half-circle turn that moves the next line 100 to 150 m further
    // across; the lines stack up on the starboard side of the first one.
    void extend()
    {
        const Segment& last = m_segments.back();
        const Pose end = last.at(last.length);
        if (last.curvature == 0) {
            const double radius = m_random.uniform(100, 150) / 2;
            const double curvature = (m_lineCount % 2 == 0 ? 1.0 : -1.0) / radius;
            Segment turn{m_end, kPi * radius, end.east, end.north, end.heading, curvature};
            m_end += turn.length;
            m_segments.push_back(turn);
        } else {
            ++m_lineCount;
            const double heading = m_firstHeading + (m_lineCount % 2 == 0 ? 0.0 : kPi);
            appendLine({end.east, end.north, heading});
        }
    }

    Random& m_random;
    std::deque<Segment> m_segments;
    double m_firstHeading = 0;
    double m_end = 0;
    unsigned m_lineCount = 0;
};

// ---------------------------------------------------------------------------------------
// The ship: where it is at a time, how fast and where it heads.

struct ShipState
{
    double east, north;  // metres from the start point
    double heading;      // radians, the direction the bow points
    double course;       // radians, course over ground
    double speed;        // m/s over ground
    double depth;        // metres below the transducer
};

class Ship
{
public:
    Ship(Random& random, int64_t startNs) : m_path(random), m_startNs(startNs), m_timeNs(startNs)
    {
        for (double& phase : m_phases)
            phase = random.uniform(0, 2 * kPi);
    }

    // Moves the ship on to `timeNs` (never backwards) and describes it there.
    ShipState advanceTo(int64_t timeNs)
    {
        if (timeNs > m_timeNs) {
            const double from = elapsed(m_timeNs);
            const double to = elapsed(timeNs);
            m_distance += speedAt(0.5 * (from + to)) * (to - from);
            m_timeNs = timeNs;
        }
        const double t = elapsed(m_timeNs);
        const Pose pose = m_path.at(m_distance);
        const double speed = speedAt(t);
        // A slow wander off the planned line, along the starboard direction.
        const double w1 = 2 * kPi / 95, w2 = 2 * kPi / 31;
        const double offset = 1.2 * std::sin(w1 * t + m_phases[0]) + 0.5 * std::sin(w2 * t + m_phases[1]);
        const double offsetRate = 1.2 * w1 * std::cos(w1 * t + m_phases[0]) + 0.5 * w2 * std::cos(w2 * t + m_phases[1]);
        ShipState s;
        s.east = pose.east + offset * std::cos(pose.heading);
        s.north = pose.north - offset * std::sin(pose.heading);
        s.course = pose.heading + std::atan2(offsetRate, speed);
        // The bow points a little off the course: the current sets the ship sideways.
        s.heading = s.course + kDegToRad * (1.5 * std::sin(2 * kPi * t / 700 + m_phases[2]));
        s.speed = speed;
        s.depth = 45 + 12 * std::sin(s.east / 800 + m_phases[3]) + 8 * std::cos(s.north / 650) +
                  3 * std::sin((s.east + s.north) / 210);
        return s;
    }

private:
    double elapsed(int64_t timeNs) const { return static_cast<double>(timeNs - m_startNs) * 1e-9; }
    double speedAt(double t) const
    {
        return 2.5 + 0.08 * std::sin(2 * kPi * t / 173 + m_phases[4]) + 0.04 * std::sin(2 * kPi * t / 41 + m_phases[5]);
    }

    SurveyPath m_path;
    int64_t m_startNs;
    int64_t m_timeNs;
    double m_distance = 0;
    double m_phases[6] = {};
};

// Metres per degree of latitude and of longitude near a latitude, on the WGS 84
// ellipsoid (series to a few centimetres per degree).
double metresPerDegreeLatitude(double latDeg)
{
    const double p = latDeg * kDegToRad;
    return 111132.954 - 559.822 * std::cos(2 * p) + 1.175 * std::cos(4 * p);
}

double metresPerDegreeLongitude(double latDeg)
{
    const double p = latDeg * kDegToRad;
    return 111412.84 * std::cos(p) - 93.5 * std::cos(3 * p) + 0.118 * std::cos(5 * p);
}

double normalisedDegrees(double radians)
{
    double deg = std::fmod(radians / kDegToRad, 360.0);
    if (deg < 0)
        deg += 360.0;
    return deg;
}

// ---------------------------------------------------------------------------------------
// Output: the current file, its chunk buffer and the truth file.

class Output
{
public:
    explicit Output(const Options& options) : m_options(options)
    {
        m_chunk.reserve(kChunkSize + kMaxPingDatagram * 2 + 65536);
        if (options.files > 1) {
            std::error_code ec;
            std::filesystem::create_directories(options.output, ec);
            if (ec || !std::filesystem::is_directory(options.output))
                fail("cannot create the folder " + options.output + (ec ? ": " + ec.message() : std::string()));
        }
        if (!options.truthPath.empty()) {
            m_truth = std::fopen(options.truthPath.c_str(), "wb");
            if (!m_truth)
                fail("cannot write " + options.truthPath + ": " + std::strerror(errno));
        }
    }

    std::string pathOf(unsigned fileIndex) const
    {
        if (m_options.files == 1)
            return m_options.output;
        char name[32];
        std::snprintf(name, sizeof name, "line-%03u.vexal", fileIndex + 1);
        return (std::filesystem::path(m_options.output) / name).string();
    }

    void open(unsigned fileIndex)
    {
        m_path = pathOf(fileIndex);
        m_file = std::fopen(m_path.c_str(), "wb");
        if (!m_file)
            fail("cannot write " + m_path + ": " + std::strerror(errno));
        m_fileBytes = 0;
    }

    std::string& chunk() { return m_chunk; }

    // Called after each datagram (or pair of fans) was appended to the chunk.
    void datagramsAdded()
    {
        if (m_chunk.size() >= kChunkSize)
            flush();
    }

    // Bytes of the current file, written or waiting in the chunk.
    uint64_t fileBytes() const { return m_fileBytes + m_chunk.size(); }

    void close()
    {
        flush();
        if (std::fclose(m_file) != 0)
            fail("cannot write " + m_path + ": " + std::strerror(errno));
        m_file = nullptr;
        m_totalBytes += m_fileBytes;
    }

    void truthLine(uint32_t seconds, uint32_t nanoseconds, double latitude, double longitude)
    {
        if (!m_truth)
            return;
        const int64_t timeMs = static_cast<int64_t>(seconds) * 1000 + nanoseconds / 1000000;
        std::fprintf(m_truth, "%" PRId64 ",%.17g,%.17g\n", timeMs, latitude, longitude);
    }

    void finish()
    {
        if (m_truth && (std::ferror(m_truth) || std::fclose(m_truth) != 0))
            fail("cannot write " + m_options.truthPath);
        m_truth = nullptr;
    }

    uint64_t totalBytes() const { return m_totalBytes; }

private:
    static constexpr size_t kChunkSize = 8u << 20;

    void flush()
    {
        if (!m_chunk.empty() && std::fwrite(m_chunk.data(), 1, m_chunk.size(), m_file) != m_chunk.size())
            fail("cannot write " + m_path + ": " + std::strerror(errno));
        m_fileBytes += m_chunk.size();
        m_chunk.clear();
    }

    const Options& m_options;
    std::string m_chunk;
    std::string m_path;
    std::FILE* m_file = nullptr;
    std::FILE* m_truth = nullptr;
    uint64_t m_fileBytes = 0;
    uint64_t m_totalBytes = 0;
};

// ---------------------------------------------------------------------------------------
// The sensors: each writes its datagrams into the chunk.

uint32_t secondsOf(int64_t ns) { return static_cast<uint32_t>(ns / kNsPerSec); }
uint32_t nanosOf(int64_t ns) { return static_cast<uint32_t>(ns % kNsPerSec); }

class Survey
{
public:
    Survey(const Options& options, Output& output)
        : m_options(options), m_output(output), m_random(options.seed), m_fillerRandom(~options.seed),
          m_startNs(static_cast<int64_t>(options.startTime) * kNsPerSec), m_ship(m_random, m_startNs),
          m_degLat(metresPerDegreeLatitude(options.latitude)), m_degLon(metresPerDegreeLongitude(options.latitude))
    {
        // Start the ping counter high enough that a long survey sees it wrap.
        m_pingNumber = static_cast<uint16_t>(50000 + m_random.below(15000));
        m_pingIntervalNs = static_cast<int64_t>(std::llround(options.pingIntervalSec * 1e9));
        const unsigned total = options.fans * options.beams;
        m_tanAngle.resize(total);
        const double swathHalfAngle = 65 * kDegToRad;
        for (unsigned i = 0; i < total; ++i) {
            const double angle = -swathHalfAngle + 2 * swathHalfAngle * (i + 0.5) / total;
            m_tanAngle[i] = std::tan(angle);
        }
        m_mrz.soundings.resize(options.beams);
        m_next[kPing] = m_startNs + 437000000;
        m_next[kPosition] = m_startNs + 250000000;
        m_next[kAttitude] = m_startNs + 13000000;
        m_next[kHeave] = m_startNs + 600000000;
        m_next[kSoundVelocity] = m_startNs + 900000000;
        m_next[kInstallation] = m_startNs;
        for (int stream = 0; stream < kStreamCount; ++stream)
            m_nominal[stream] = m_next[stream];
        // Pings alone: the other sensors never come due.
        if (options.pingsOnly) {
            for (int stream = 0; stream < kStreamCount; ++stream) {
                if (stream != kPing)
                    m_next[stream] = INT64_MAX;
            }
        }
    }

    void run()
    {
        for (unsigned file = 0; file < m_options.files; ++file) {
            m_output.open(file);
            const double end = static_cast<double>(m_startNs) + (file + 1) * m_options.durationSec * 1e9;
            const int64_t fileEnd = end < 9.0e18 ? static_cast<int64_t>(std::llround(end)) : INT64_MAX;
            bool first = true;
            for (;;) {
                const int stream = nextStream();
                const int64_t t = m_next[stream];
                if (m_options.bySize ? m_output.fileBytes() >= m_options.sizeBytes : t >= fileEnd)
                    break;
                if (t / kNsPerSec > INT64_C(0xFFFFFFFF))
                    fail("the survey runs past the last time a datagram header can hold");
                // Every file opens with the installation parameters.
                if (first && stream != kInstallation && !m_options.pingsOnly)
                    writeInstallation(t);
                first = false;
                emit(stream, t);
                m_output.datagramsAdded();
            }
            m_output.close();
        }
        m_output.finish();
    }

    uint64_t pings() const { return m_pings; }
    uint64_t positions() const { return m_positions; }
    int64_t lastTimeNs() const { return m_lastNs; }
    int64_t startNs() const { return m_startNs; }

private:
    enum Stream { kInstallation, kPing, kPosition, kAttitude, kHeave, kSoundVelocity, kStreamCount };

    int nextStream() const
    {
        int best = 0;
        for (int s = 1; s < kStreamCount; ++s)
            if (m_next[s] < m_next[best])
                best = s;
        return best;
    }

    // Jitter of a sensor's clock around its nominal rate, up to `maxNs` either way.
    int64_t jitter(int64_t maxNs) { return static_cast<int64_t>(m_random.below(2 * maxNs + 1)) - maxNs; }

    // A sensor with a steady clock: its next datagram one period after the nominal time of
    // this one, give or take a little latency.
    void schedule(int stream, int64_t periodNs, int64_t jitterNs)
    {
        m_nominal[stream] += periodNs;
        m_next[stream] = m_nominal[stream] + jitter(jitterNs);
    }

    void emit(int stream, int64_t t)
    {
        m_lastNs = t;
        switch (stream) {
        case kInstallation:
            writeInstallation(t);
            break;
        case kPing:
            writePing(t);
            m_next[kPing] = t + m_pingIntervalNs + jitter(30000000);
            break;
        case kPosition:
            writePosition(t);
            schedule(kPosition, kNsPerSec, 2000000);
            break;
        case kAttitude:
            vexal::appendDatagram(m_output.chunk(), "#SKM", secondsOf(t), nanosOf(t),
                           m_random.chance(0.05) ? 272 : 152);
            appendFiller(t);
            schedule(kAttitude, kNsPerSec / 10, 500000);
            break;
        case kHeave:
            vexal::appendDatagram(m_output.chunk(), "#CHE", secondsOf(t), nanosOf(t), 28);
            appendFiller(t);
            schedule(kHeave, kNsPerSec, 5000000);
            break;
        case kSoundVelocity:
            vexal::appendDatagram(m_output.chunk(), "#SVT", secondsOf(t), nanosOf(t), 28 + 20 * (1 + m_random.below(4)));
            appendFiller(t);
            schedule(kSoundVelocity, 10 * kNsPerSec, 20000000);
            break;
        }
    }

    void writeInstallation(int64_t t)
    {
        vexal::appendDatagram(m_output.chunk(), "#IIP", secondsOf(t), nanosOf(t), 1100 + 4 * m_random.below(100));
        appendFiller(t);
        m_next[kInstallation] = t + 1800 * kNsPerSec;
    }

    // --filler: small datagrams of types that the indexer skips, as a busy installation
    // with many sensors writes them.
    void appendFiller(int64_t t)
    {
        static const char* const kTypes[] = {"#SCL", "#SDE", "#SHI", "#SHA", "#CPO", "#FCF"};
        for (unsigned i = 0; i < m_options.filler; ++i) {
            const char* type = kTypes[m_fillerRandom.below(6)];
            // 100 to 220 bytes in all, header included.
            const size_t body = 80 + 4 * m_fillerRandom.below(31);
            vexal::appendDatagram(m_output.chunk(), type, secondsOf(t), nanosOf(t), body);
        }
    }

    double latitudeOf(const ShipState& s) const { return m_options.latitude + s.north / m_degLat; }
    double longitudeOf(const ShipState& s) const { return m_options.longitude + s.east / m_degLon; }

    void writePosition(int64_t t)
    {
        const ShipState s = m_ship.advanceTo(t);
        vexal::SpoFields spo;
        spo.seconds = secondsOf(t);
        spo.nanoseconds = nanosOf(t);
        spo.statusFlags = m_random.chance(0.005) ? 0 : 1;
        // A few centimetres of receiver noise.
        spo.latitude = latitudeOf(s) + m_random.uniform(-0.03, 0.03) / m_degLat;
        spo.longitude = longitudeOf(s) + m_random.uniform(-0.03, 0.03) / m_degLon;
        spo.speed = m_random.chance(0.007) ? -999.0f
                                           : static_cast<float>(s.speed + m_random.uniform(-0.03, 0.03));
        spo.course = static_cast<float>(normalisedDegrees(s.course + kDegToRad * m_random.uniform(-0.4, 0.4)));
        // The sensor's own text message follows the decoded fields.
        char text[128];
        const int length = std::snprintf(text, sizeof text, "POS %" PRIu32 ".%03" PRIu32 " %.7f %.7f %.2f %.1f",
                                         spo.seconds, spo.nanoseconds / 1000000, spo.latitude, spo.longitude,
                                         static_cast<double>(spo.speed), static_cast<double>(spo.course));
        const size_t textLength = length > 0 ? static_cast<size_t>(length) : 0;
        spo.size = static_cast<uint32_t>(64 + (textLength + 4) / 4 * 4);
        std::string& chunk = m_output.chunk();
        const size_t at = chunk.size();
        vexal::appendSpo(chunk, spo);
        std::memcpy(&chunk[at + 64], text, textLength);
        appendFiller(t);
        m_output.truthLine(spo.seconds, spo.nanoseconds, spo.latitude, spo.longitude);
        ++m_positions;
    }

    void writePing(int64_t t)
    {
        const ShipState s = m_ship.advanceTo(t);
        const double latitude = latitudeOf(s);
        const double longitude = longitudeOf(s);
        const double sinH = std::sin(s.heading), cosH = std::cos(s.heading);

        vexal::MrzFields& m = m_mrz;
        m.seconds = secondsOf(t);
        m.nanoseconds = nanosOf(t);
        m.pingNumber = m_pingNumber;
        m.fanCount = static_cast<uint8_t>(m_options.fans);
        m.latitude = latitude;
        m.longitude = longitude;
        // The block sizes vary from ping to ping, as between format revisions, so the
        // reader must follow the sizes that every datagram carries.
        m.commonSize = m_random.chance(0.3) ? 16 : 12;
        m.pingSize = static_cast<uint16_t>(144 + 8 * m_random.below(3));
        m.recordSize = m_random.chance(0.5) ? 36 : 48;
        m.beamSize = m_random.chance(0.7) ? 32 : 40;

        const unsigned beams = m_options.beams;
        for (uint8_t fan = 0; fan < m_options.fans; ++fan) {
            m.fanIndex = fan;
            m.recordCount = static_cast<uint16_t>(1 + m_random.below(3));
            m.extraRecordCount = static_cast<uint16_t>(m_random.below(12));
            // Soundings along the fan: fan 0 from the port edge to the centre, fan 1 from
            // the centre to the starboard edge; a single fan from edge to edge.
            const double along = fan == 0 ? 0.35 : 0.25;
            for (unsigned k = 0; k < beams; ++k) {
                const double across = s.depth * m_tanAngle[fan * beams + k] * (1 + m_random.uniform(-0.002, 0.002));
                const double dEast = across * cosH + along * sinH;
                const double dNorth = -across * sinH + along * cosH;
                vexal::Sounding& sounding = m.soundings[k];
                sounding.detectionState = m_random.chance(0.002) ? 1 : 0;
                sounding.latitudeOffset = static_cast<float>(dNorth / m_degLat);
                sounding.longitudeOffset = static_cast<float>(dEast / m_degLon);
            }
            // The outermost beams often find no bottom.
            static const uint8_t kInvalid[] = {1, 2, 255};
            const unsigned lost = static_cast<unsigned>(m_random.below(std::min(7u, beams / 4 + 1)));
            for (unsigned j = 0; j < lost; ++j) {
                const unsigned k = fan == 0 ? j : beams - 1 - j;
                m.soundings[k].detectionState = kInvalid[m_random.below(3)];
            }
            // Extra detections and seabed image samples follow the soundings.
            const size_t fixedPart = vexal::mrzLayout(m).naturalSize - m.trailingBytes;
            size_t trailing = 4 + 2 * beams * (4 + m_random.below(9));
            if (fixedPart + trailing > kMaxPingDatagram)
                trailing = kMaxPingDatagram - fixedPart;
            m.trailingBytes = trailing;
            vexal::appendMrz(m_output.chunk(), m);
            appendFiller(t);
        }
        ++m_pingNumber; // wraps at 65536
        ++m_pings;
    }

    const Options& m_options;
    Output& m_output;
    Random m_random;
    // Its own sequence, so that the survey is the same with and without filler.
    Random m_fillerRandom;
    int64_t m_startNs;
    Ship m_ship;
    double m_degLat;
    double m_degLon;
    std::vector<double> m_tanAngle;
    vexal::MrzFields m_mrz;
    uint16_t m_pingNumber = 0;
    int64_t m_pingIntervalNs = 1000000000;
    int64_t m_next[kStreamCount] = {};    // time of each sensor's next datagram
    int64_t m_nominal[kStreamCount] = {}; // the same without the latency
    int64_t m_lastNs = 0;
    uint64_t m_pings = 0;
    uint64_t m_positions = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    const Options options = parseOptions(argc, argv);
    Output output(options);
    Survey survey(options, output);
    survey.run();
    const double surveySec = static_cast<double>(survey.lastTimeNs() - survey.startNs()) * 1e-9;
    std::fprintf(stderr, "vexalgen: %u file(s), %" PRIu64 " bytes, %.0f s of survey, %" PRIu64 " pings, %" PRIu64
                 " positions\n",
                 options.files, output.totalBytes(), surveySec > 0 ? surveySec : 0.0, survey.pings(),
                 survey.positions());
    return 0;
}
