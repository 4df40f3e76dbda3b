/*
 * Turns the bytes of a signed envelope into a checked manifest and picks the artifact for one
 * platform. `Verify` fixes the order: size, header and signature come first, then the payload is
 * decoded, and last its values are validated. The decoder lets reads run past the end and asks the
 * reader once, when it is done, whether that happened. `Select` relies on validation having left
 * at most one artifact for each platform.
 */
#include "update/Manifest.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/core.h>
#include <openssl/evp.h>

#include "base/ByteReader.h"
#include "base/Text.h"

namespace tovrel::update {

namespace {

constexpr std::string_view kMagic = "TOVRELUP";
constexpr std::uint16_t kSchema = 1;
// The magic's 8 bytes, 2 for the schema and 4 for the payload length.
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kMaxArtifacts = 8;
constexpr std::size_t kMaxVersionField = 32;
constexpr std::size_t kMaxPathField = 200;
constexpr std::size_t kMaxVersionDigits = 8;
constexpr std::size_t kMaxFileName = 180;
constexpr std::chrono::days kMaxLifetime{366};
// Allows for a system clock that runs behind. It applies to the time of issue, not to the expiry.
constexpr std::chrono::hours kClockTolerance{24};

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kAlphanumerics = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool IsRunOf(std::string_view text, std::string_view characters, std::size_t maxLength) {
    return !text.empty() && text.size() <= maxLength && text.find_first_not_of(characters) == text.npos;
}

// Takes exactly three numbers of 1 to 8 digits: "1.20.3" passes, while "1.2" and "1..3" do not.
bool IsVersion(std::string_view text) {
    const auto numbers = Split(text, ".");
    return numbers.size() == 3 &&
           std::ranges::all_of(numbers, [](auto number) { return IsRunOf(number, kDigits, kMaxVersionDigits); });
}

bool IsDownloadPath(std::string_view path) {
    const std::string_view name = TrimPrefix(path, "/downloads/");
    // An unchanged name means that the prefix was missing. The first character must be a letter or
    // digit and no slash may follow, so "/downloads/a.zip" passes and "/downloads/../a" does not.
    return name != path && IsRunOf(name.substr(0, 1), kAlphanumerics, 1) &&
           IsRunOf(name, std::string(kAlphanumerics) + "._-", kMaxFileName);
}

bool IsSignedBy(std::string_view key, std::string_view message, std::string_view signature) {
    const auto bytes = [](std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); };
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(key), key.size()), EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> state(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest and verifies the message in one call. OpenSSL reports
    // failure as 0 or a negative number, so only 1 counts as success.
    return publicKey && state && EVP_DigestVerifyInit(state.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
           EVP_DigestVerify(state.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

/// The payload of an envelope that the key's owner signed.
Result<std::string_view> OpenEnvelope(std::string_view data, std::string_view key) {
    // At least 14 + 64 = 78 bytes, which keeps the subtractions below from wrapping around.
    if (key.size() != kKeySize || data.size() < kHeaderSize + kSignatureSize || data.size() > kMaxEnvelopeSize) {
        return Fail("invalid update envelope");
    }
    const std::string_view message = data.substr(0, data.size() - kSignatureSize);
    ByteReader reader(message);
    if (reader.Bytes(kMagic.size()) != kMagic || reader.BigEndian<std::uint16_t>() != kSchema) {
        return Fail("unsupported update schema");
    }
    // The field counts the payload alone: in an envelope of 178 bytes the message has 114, and the
    // field must say 100.
    if (reader.BigEndian<std::uint32_t>() != message.size() - kHeaderSize) {
        return Fail("invalid update envelope length");
    }
    // The signature covers the header as well as the payload.
    if (!IsSignedBy(key, message, data.substr(message.size()))) {
        return Fail("update signature verification failed");
    }
    // A view into `data`, which has to outlive it.
    return message.substr(kHeaderSize);
}

/// An unknown code reads as the empty text, which validation refuses.
const char* ReadCode(ByteReader& reader, const char* one, const char* two) {
    const std::uint8_t code = reader.Byte();
    return code == 1 ? one : (code == 2 ? two : "");
}

// The order of the reads is the wire format, so they must not be rearranged. Each length is
// checked against its limit before that many bytes are taken.
Result<Artifact> ReadArtifact(ByteReader& reader) {
    Artifact artifact;
    artifact.os = ReadCode(reader, "darwin", "linux");
    artifact.arch = ReadCode(reader, "arm64", "amd64");
    artifact.format = ReadCode(reader, "app-zip", "appimage");
    if (reader.Byte() != 0) {
        return Fail("unsupported manifest flags");
    }
    artifact.build = reader.BigEndian<std::uint64_t>();
    artifact.size = reader.BigEndian<std::uint64_t>();
    artifact.sha256 = reader.Bytes(kDigestSize);
    artifact.minimumSystem.major = reader.BigEndian<std::uint16_t>();
    artifact.minimumSystem.minor = reader.BigEndian<std::uint16_t>();
    const std::size_t versionLength = reader.Byte();
    if (versionLength > kMaxVersionField) {
        return Fail("version too long");
    }
    artifact.version = reader.Bytes(versionLength);
    const std::size_t pathLength = reader.BigEndian<std::uint16_t>();
    if (pathLength > kMaxPathField) {
        return Fail("path too long");
    }
    artifact.path = reader.Bytes(pathLength);
    return artifact;
}

Result<Manifest> ReadManifest(std::string_view payload) {
    ByteReader reader(payload);
    const auto issued = reader.BigEndian<std::uint64_t>();
    const auto expires = reader.BigEndian<std::uint64_t>();
    const std::size_t count = reader.Byte();
    // The times are unsigned on the wire but signed in `Time`, so values that would turn negative
    // are refused before the conversion.
    if (!std::in_range<std::int64_t>(issued) || !std::in_range<std::int64_t>(expires) || count == 0 ||
        count > kMaxArtifacts) {
        return Fail("invalid manifest header");
    }
    Manifest manifest{Time(std::chrono::seconds(issued)), Time(std::chrono::seconds(expires))};
    while (manifest.artifacts.size() < count) {
        TRY_ASSIGN(manifest.artifacts.emplace_back(), ReadArtifact(reader));
    }
    // Refuses a payload that was too short for its fields, and also one with bytes left over.
    if (reader.overrun() || reader.remaining() != 0) {
        return Fail("malformed update payload");
    }
    return manifest;
}

}  // namespace

// Whole seconds, the same resolution as the manifest's times.
Time Now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

Result<void> Artifact::validate() const {
    const bool bundled = format == "app-zip" && (os == "darwin" || os == "linux");
    if (!bundled && !(format == "appimage" && os == "linux")) {
        return Fail("unsupported artifact format");
    }
    if (arch != "arm64" && arch != "amd64") {
        return Fail("unsupported architecture");
    }
    // A hash of nothing but zero bytes is refused as not filled in. The nonzero size also matters
    // to the progress display, which divides by it.
    if (build == 0 || size == 0 || size > kMaxArchiveSize || sha256.find_first_not_of('\0') == sha256.npos) {
        return Fail("invalid artifact size, build, or hash");
    }
    if (!IsVersion(version) || !IsDownloadPath(path)) {
        return Fail("invalid artifact version or path");
    }
    return {};
}

Result<void> Manifest::validate(Time now) const {
    if (artifacts.empty() || artifacts.size() > kMaxArtifacts) {
        return Fail("invalid artifact count");
    }
    // The first test makes sure that the difference in the second is positive.
    if (expires <= issued || expires - issued > kMaxLifetime) {
        return Fail("invalid manifest lifetime");
    }
    // A manifest issued on Monday at noon is accepted from Sunday noon on, and is refused from the
    // very second of its expiry.
    if (now < issued - kClockTolerance || now >= expires) {
        return Fail("update information has expired or the system clock is incorrect");
    }
    std::string previous;
    for (const Artifact& artifact : artifacts) {
        TRY(artifact.validate());
        std::string platform = artifact.os + "/" + artifact.arch;
        // Strictly ascending order also rules out duplicates: "darwin/amd64", "darwin/arm64",
        // "linux/amd64" is valid. The format is not part of the key, so one platform cannot have
        // both a zip and an AppImage.
        if (platform <= previous) {
            return Fail("duplicate or unordered platform");
        }
        previous = std::move(platform);
    }
    return {};
}

Result<Selection> Manifest::Select(std::string_view os, std::string_view arch, std::uint64_t current,
                                   platform::Version system) const {
    const auto found = std::ranges::find_if(artifacts, [&](const Artifact& artifact) {
        // An AppImage is valid in a manifest but is not chosen here, so a platform that has only
        // that gets the error below.
        return artifact.os == os && artifact.arch == arch && artifact.format == "app-zip";
    });
    if (found == artifacts.end()) {
        return Fail("no release is available for this platform");
    }
    const bool newer = found->build > current;
    // The system requirement matters only for an upgrade. With build 120 installed and 120
    // offered, an older system is told that it is up to date instead of getting an error.
    if (newer && system < found->minimumSystem) {
        return Fail(fmt::format("Tovrel {} requires {} {}.{} or later", found->version, found->os,
                                found->minimumSystem.major, found->minimumSystem.minor));
    }
    return Selection{*found, newer};
}

Result<Manifest> Verify(std::string_view data, std::string_view key, Time now) {
    TRY_ASSIGN(const std::string_view payload, OpenEnvelope(data, key));
    TRY_ASSIGN(Manifest manifest, ReadManifest(payload));
    TRY(manifest.validate(now));
    return manifest;
}

}  // namespace tovrel::update
