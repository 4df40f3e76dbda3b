/*
 * Packs equalizer settings into a small binary preset and reads them back strictly. `Encode`
 * validates before it writes and `Decode` after it reads, so both sides hold to the same ranges.
 * `Load` and `Save` add just the file access around them.
 */
#include "equalizer/Preset.h"

#include <bit>

#include "base/AtomicFile.h"
#include "base/ByteReader.h"
#include "base/FileSystem.h"

namespace tovrel::equalizer {

namespace {

constexpr std::string_view kMagic = "TOVRELEQ";
constexpr std::uint8_t kVersion = 1;
// 8 bytes of magic, 3 single bytes and the 8-byte preamp; a point is 1 byte and 3 doubles. The
// largest preset, with 16 points, is 19 + 16 * 25 = 419 bytes.
constexpr std::size_t kHeaderSize = 19;
constexpr std::size_t kPointSize = 25;
constexpr std::size_t kMaxSize = kHeaderSize + kMaxPoints * kPointSize;

void AppendDouble(std::string& bytes, double number) {
    const auto bits = std::bit_cast<std::uint64_t>(number);
    for (int shift = 0; shift < 64; shift += 8) {
        // The cast keeps the low 8 bits, so the lowest byte goes out first whatever the host's
        // byte order.
        bytes.push_back(static_cast<char>(bits >> shift));
    }
}

double ReadDouble(ByteReader& reader) {
    return std::bit_cast<double>(reader.LittleEndian<std::uint64_t>());
}

Error Malformed() {
    return Error("Invalid or unsupported Tovrel equalizer preset");
}

}  // namespace

Result<std::string> Encode(const Settings& settings) {
    TRY(settings.Validate());
    std::string bytes(kMagic);
    bytes.push_back(kVersion);
    bytes.push_back(settings.enabled ? 1 : 0);
    // Fits in a byte, since validation has capped the count at 16.
    bytes.push_back(static_cast<char>(settings.points.size()));
    AppendDouble(bytes, settings.preamp);
    for (const Point& point : settings.points) {
        bytes.push_back(static_cast<char>(point.kind));
        AppendDouble(bytes, point.frequency);
        AppendDouble(bytes, point.gain);
        AppendDouble(bytes, point.q);
    }
    return bytes;
}

Result<Settings> Decode(std::string_view bytes) {
    ByteReader reader(bytes);
    const std::string_view magic = reader.Bytes(kMagic.size());
    const std::uint8_t version = reader.Byte();
    const std::uint8_t enabled = reader.Byte();
    const std::size_t count = reader.Byte();
    // The length must match the count exactly, so the reads below cannot run short and trailing
    // bytes are refused: 2 points take 19 + 50 = 69 bytes.
    if (magic != kMagic || version != kVersion || enabled > 1 || count > kMaxPoints ||
        bytes.size() != kHeaderSize + count * kPointSize) {
        return Fail(Malformed());
    }

    Settings settings{.enabled = enabled == 1, .preamp = ReadDouble(reader), .points = std::vector<Point>(count)};
    for (Point& point : settings.points) {
        point.kind = static_cast<Kind>(reader.Byte());
        if (point.kind >= Kind::Unknown) {
            return Fail(Malformed());
        }
        point.frequency = ReadDouble(reader);
        point.gain = ReadDouble(reader);
        point.q = ReadDouble(reader);
    }
    // Eight arbitrary bytes may form a NaN or an infinity; the range checks refuse both.
    TRY(settings.Validate());
    return settings;
}

Result<Settings> Load(const std::string& path) {
    // One byte above the largest preset: 420 bytes can never pass the length check in `Decode`.
    TRY_ASSIGN(const std::string bytes, ReadFile(path, kMaxSize + 1));
    return Decode(bytes);
}

Result<void> Save(const std::string& path, const Settings& settings) {
    TRY_ASSIGN(const std::string bytes, Encode(settings));
    return WriteFileAtomically(path, bytes, Durability::Synced, ".tovrel-eq-");
}

}  // namespace tovrel::equalizer
