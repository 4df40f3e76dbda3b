/*
 * Checks the binary form of an equalizer preset and how it is kept on disk. One preset is compared
 * byte by byte, then presets go through Save and Load, and finally damaged copies go to Decode,
 * which has to name the right error.
 */
#include "equalizer/Preset.h"

#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "support/Test.h"

namespace tovrel::equalizer {
namespace {

const Settings kOneNotch{.enabled = true, .preamp = -2, .points = {{Kind::Notch, 1024, 0.5, 1}}};

TEST(Preset, KeepsItsLayout) {
    // Numbers are little-endian doubles: the preamp -2 ends in c0, and after the kind byte 03
    // follow 1024, 0.5 and 1.
    EXPECT_EQ(EncodeHex(Must(Encode(kOneNotch))), EncodeHex("TOVRELEQ") + "010101" + "00000000000000c0" + "03" +
                                                      "0000000000009040" + "000000000000e03f" + "000000000000f03f");
}

TEST(Preset, SavesExactlyAndNeverSpoilsAFile) {
    const TempFolder folder;
    // Neither 1/3 nor 1234.5678 has an exact binary form, so equality after loading shows that no
    // digits were lost.
    const Settings full{.preamp = 1.0 / 3, .points = std::vector(16, Point{Kind::LowPass, 1234.5678, -0.1, 0.707})};
    Must(Save(folder / "a", kOneNotch));
    Must(Save(folder / "a", full));
    // A refused save must leave the previous preset readable and no second file behind.
    EXPECT_FALSE(Save(folder / "a", {.preamp = 99}));

    EXPECT_EQ(Must(Load(folder / "a")), full);
    EXPECT_EQ(Must(Stat(folder / "a")).permissions, 0600u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a"});
    EXPECT_FALSE(Load(folder.Write("longer", folder.Read("a") + "x")));
}

TEST(Preset, RefusesTruncatedAndForeignBytes) {
    const char* const kMalformed = "Invalid or unsupported Tovrel equalizer preset";
    const std::string good = Must(Encode(kOneNotch));
    for (std::size_t size = 0; size < good.size(); ++size) {
        EXPECT_EQ(ErrorText(Decode(good.substr(0, size))), kMalformed) << size;
    }
    // Offset 27 is the top byte of the frequency. With 0x7f there the layout still reads, but the
    // number is huge, so the band check refuses it.
    const struct {
        std::size_t offset;
        char byte;
        const char* error;
    } cases[] = {{0, 'X', kMalformed}, {8, 2, kMalformed},  {9, 2, kMalformed},
                 {10, 2, kMalformed},  {19, 6, kMalformed}, {27, 0x7f, "Invalid equalizer band"}};
    for (const auto& [offset, byte, error] : cases) {
        std::string bytes = good;
        bytes[offset] = byte;
        EXPECT_EQ(ErrorText(Decode(bytes)), error) << offset;
    }
}

}  // namespace
}  // namespace tovrel::equalizer
