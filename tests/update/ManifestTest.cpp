/*
 * Checks how a signed envelope is opened and how the manifest inside it is judged. The Envelope
 * test publishes a real release and spoils it byte by byte, then signs damaged payloads anew to
 * get past the signature to the parser. The Manifest tests build their values in memory and try
 * lifetime, artifact rules and selection at their limits.
 */
#include "update/Manifest.h"

#include <functional>

#include "ReleaseFixture.h"
#include "base/Encoding.h"
#include "support/Run.h"

namespace tovrel::update {
namespace {

using std::chrono::days;

// A fixed clock for the manifests built in memory. The published envelope is checked against Now()
// instead, since it is issued in real time.
const Time kNow{1'800'000'000s};
const Artifact kRelease{"linux", "amd64", "app-zip", 7, 100, std::string(32, 'h'), {6, 1}, "1.2.3", "/downloads/a.zip"};

using Envelope = ReleaseFixture;

TEST_F(Envelope, NoByteCanBeChangedAndNoSignedPayloadCanBeCutOrPadded) {
    Publish();
    const std::string key = DecodeHex(publicKey_).value();
    const std::string good = folder_.Read("site/updates/stable.qup");
    EXPECT_EQ(Must(Verify(good, key, Now())).artifacts.at(0).version, "2.0.0");
    // The error tells which part was hit: bytes 0 to 9 are the schema, 10 to 13 the length, and
    // the rest is covered by the signature or is the signature itself.
    for (std::size_t offset = 0; offset < good.size(); ++offset) {
        std::string flipped = good;
        flipped[offset] ^= 1;
        EXPECT_EQ(ErrorText(Verify(flipped, key, Now())), offset < 10   ? "unsupported update schema"
                                                          : offset < 14 ? "invalid update envelope length"
                                                                        : "update signature verification failed");
    }

    // The envelope has 14 bytes before the payload and a 64-byte signature after it, which makes
    // the 78. Offsets given to the lambda below count from the payload, so its 17 is byte 31 of
    // the envelope.
    const std::string payload = good.substr(14, good.size() - 78);
    const auto with = [&](std::size_t offset, char byte) { return std::string(payload).replace(offset, 1, 1, byte); };
    const std::pair<std::string, const char*> cases[] = {
        {"", "invalid manifest header"},
        {with(0, '\x80'), "invalid manifest header"},
        {with(16, 2), "malformed update payload"},
        {payload + "x", "malformed update payload"},
        {payload.substr(0, 40), "malformed update payload"},
        {with(17, 3), "unsupported artifact format"},
        {with(20, 1), "unsupported manifest flags"},
        {with(73, 33), "version too long"},
        {with(79, 1), "path too long"},
    };
    for (const auto& [body, error] : cases) {
        // Only the last of the four length bytes is rewritten, so a body must stay below 256
        // bytes. The payload cut to 40 bytes gets a 40 there and makes a message of 54 bytes,
        // which is signed whole.
        const std::string message = good.substr(0, 13) + static_cast<char>(body.size()) + body;
        const std::string signature = Output({{"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", folder_ / "key.pem",
                                               "-in", folder_.Write("message", message)}});
        EXPECT_EQ(ErrorText(Verify(message + signature, key, Now())), error);
    }
}

TEST(Manifest, HoldsForAtMostAYearAndToleratesADayOfClockError) {
    const auto check = [](Time issued, Time expires) {
        return ErrorText(Manifest{issued, expires, {kRelease}}.validate(kNow));
    };
    const std::string kExpired = "update information has expired or the system clock is incorrect";
    // The limits themselves are tried: 366 days and a start 24 hours ahead still pass, and one
    // second more does not. The end is exclusive, so a manifest that expires right now has
    // expired.
    EXPECT_EQ(check(kNow, kNow + days(366)), "(no error)");
    EXPECT_EQ(check(kNow, kNow + days(366) + 1s), "invalid manifest lifetime");
    EXPECT_EQ(check(kNow + 24h, kNow + days(2)), "(no error)");
    EXPECT_EQ(check(kNow + 24h + 1s, kNow + days(2)), kExpired);
    EXPECT_EQ(check(kNow - 1h, kNow), kExpired);
}

TEST(Manifest, ValidatesEachArtifactAndTheirOrder) {
    const char* const kBadText = "invalid artifact version or path";
    const std::pair<std::function<void(Artifact&)>, const char*> cases[] = {
        {[](Artifact& next) { next.size = kMaxArchiveSize; }, "(no error)"},
        {[](Artifact& next) { next.size = kMaxArchiveSize + 1; }, "invalid artifact size, build, or hash"},
        {[](Artifact& next) { next.sha256.assign(32, '\0'); }, "invalid artifact size, build, or hash"},
        {[](Artifact& next) { next.arch = "amd64"; }, "duplicate or unordered platform"},
        {[](Artifact& next) { next.os = "darwin"; }, "duplicate or unordered platform"},
        {[](Artifact& next) { next.arch = ""; }, "unsupported architecture"},
        {[](Artifact& next) { next.version = "1.2"; }, kBadText},
        {[](Artifact& next) { next.version = "1.2.123456789"; }, kBadText},
        {[](Artifact& next) { next.path = "/downloads/.a"; }, kBadText},
        {[](Artifact& next) { next.path = "/downloads/a/b"; }, kBadText},
        {[](Artifact& next) { next.path = "a.zip"; }, kBadText},
    };
    for (const auto& [change, error] : cases) {
        Artifact next = kRelease;
        // As "arm64" sorts after "amd64", the pair is valid until a case changes it, and each
        // error comes from that one change.
        next.arch = "arm64";
        change(next);
        EXPECT_EQ(ErrorText(Manifest{kNow, kNow + 1h, {kRelease, next}}.validate(kNow)), error);
    }
}

TEST(Manifest, SelectsOnlyANewerBundleThatCanRunHere) {
    Manifest manifest{.artifacts = {kRelease}};
    EXPECT_TRUE(Must(manifest.Select("linux", "amd64", 6, {7, 0})).newer);
    // The release is build 7 and needs system 6.1. System 5.0 is no error here, because the
    // requirement counts only when there is something newer to install.
    EXPECT_FALSE(Must(manifest.Select("linux", "amd64", 7, {5, 0})).newer);
    EXPECT_FALSE(Must(manifest.Select("linux", "amd64", 8, {6, 1})).newer);
    EXPECT_EQ(ErrorText(manifest.Select("linux", "amd64", 6, {6, 0})), "Tovrel 1.2.3 requires linux 6.1 or later");
    EXPECT_EQ(ErrorText(manifest.Select("linux", "arm64", 6, {6, 1})), "no release is available for this platform");
    manifest.artifacts[0].format = "appimage";
    EXPECT_EQ(ErrorText(manifest.Select("linux", "amd64", 6, {6, 1})), "no release is available for this platform");
}

}  // namespace
}  // namespace tovrel::update
