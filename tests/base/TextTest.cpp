/*
 * Checks the helpers for paths, text, numbers and encodings against fixed values. They work on the
 * given text alone, and malformed input is either refused or handled in a defined way.
 */
#include "base/Text.h"

#include <cmath>

#include "base/Encoding.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Sha256.h"
#include "support/Test.h"

namespace tovrel {
namespace {

TEST(Path, IsTakenApartLexically) {
    // A ".." above the root is dropped, while one that leads out of a relative path stays. Dir
    // takes what stands before the last slash, so "/a//b/" gives "/a/b". A dot in a folder's name
    // makes no extension, but ".mp4" is all extension.
    const struct {
        const char *path, *clean, *dir, *base, *extension;
    } cases[] = {
        {"", ".", ".", ".", ""},
        {"/", "/", "/", "/", ""},
        {"/a//b/", "/a/b", "/a/b", "b", ""},
        {"/../a/./x.tar.gz", "/a/x.tar.gz", "/a", "x.tar.gz", ".gz"},
        {"a/../../.mp4", "../.mp4", "..", ".mp4", ".mp4"},
        {"clip.mp4/readme", "clip.mp4/readme", "clip.mp4", "readme", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path::Clean(c.path), c.clean);
        EXPECT_EQ(path::Dir(c.path), c.dir);
        EXPECT_EQ(path::Base(c.path), c.base);
        EXPECT_EQ(path::Extension(c.path), c.extension);
    }
}

TEST(Text, KnowsUnicodeAndSurvivesInvalidBytes) {
    EXPECT_EQ(ToLower("ÄÖ\xff.MKV"), "äö\xff.mkv");
    // Each of the two bad bytes gets its own replacement, also the second, which begins a
    // character that never comes.
    EXPECT_EQ(ToValidUtf8("a\xff\xc3"), "a\uFFFD\uFFFD");
    EXPECT_EQ(ToComposedForm("e\u0301"), "\u00e9");
    EXPECT_EQ(TrimSpace("\u00a0 a b\n"), "a b");
    EXPECT_EQ(Fields(" ä  bc\t"), (std::vector<std::string_view>{"ä", "bc"}));
    EXPECT_EQ(FirstCharacters("äöü", 2), "äö");
}

TEST(Number, IsParsedWholeAndConvertedWithinRange) {
    EXPECT_EQ(ParseNumber<double>("1.5"), 1.5);
    // The last number is one more than an int can hold.
    for (const char* bad : {"", "1x", " 1", "1.5", "2147483648"}) {
        EXPECT_FALSE(ParseNumber<int>(bad)) << bad;
    }
    EXPECT_EQ(SaturatingCast<std::int64_t>(1e300), INT64_MAX);
    // Fractions are cut off towards zero, and NaN, which has no nearest value, becomes 0.
    EXPECT_EQ(SaturatingCast<int>(-2.9), -2);
    EXPECT_EQ(SaturatingCast<int>(NAN), 0);
}

TEST(Encoding, MatchesKnownValuesAndRefusesOtherForms) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(EncodeBase64("\xfb\xff"), "+/8=");
    EXPECT_EQ(EncodeBase64("\xfb\xff", Base64::UrlSafe), "-_8");
    EXPECT_EQ(DecodeBase64("+/8="), "\xfb\xff");
    EXPECT_EQ(DecodeBase64("-_8", Base64::UrlSafe), "\xfb\xff");
    // The standard form needs its padding and its own alphabet. A single character, as in "A===",
    // carries six bits and so not even one byte.
    for (const char* bad : {"+/8", "-_8=", "=AAA", " AAA", "A==="}) {
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
    }
    EXPECT_FALSE(DecodeBase64("+/8", Base64::UrlSafe));
    // The text is split because "\xffA" would be read as one longer escape.
    EXPECT_EQ(DecodeHex("fF41"),
              "\xff"
              "A");
    EXPECT_FALSE(DecodeHex("0g"));
}

}  // namespace
}  // namespace tovrel
