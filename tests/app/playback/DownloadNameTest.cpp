#include "app/playback/DownloadName.h"

#include "support/Test.h"

namespace tovrel::app {
namespace {

TEST(DownloadName, MakesTheVideosNameSafeAndShortWithoutLosingItsExtension) {
    const std::string twoByte = "\xC3\xA9";  // é
    std::string longStem;
    for (int count = 0; count < 100; ++count) {
        longStem += twoByte;
    }
    const std::string longExtension = ".averyveryverylongext";
    const struct {
        std::string name;
        std::string published;
    } cases[] = {
        {"a:b.mkv", "a_b.mkv"},
        {"C:\\Films\\tab\there.mp4", "tab_here.mp4"},
        {"..", "Video"},
        {"/", "Video"},
        {"...hidden.mkv", "hidden.mkv"},
        {".mkv", "Video.mkv"},
        // Saved under the name by which the interface can show it.
        {"caf\xE9 \xFF.mkv", "caf\xEF\xBF\xBD \xEF\xBF\xBD.mkv"},
        {"clip" + longExtension, "clip" + longExtension},
        // 200 bytes of stem are cut to 180, and one more byte cut would split a letter.
        {longStem + ".mkv", longStem.substr(0, 180) + ".mkv"},
        {"x" + longStem + ".mkv", "x" + longStem.substr(0, 178) + ".mkv"},
    };
    for (const auto& [name, published] : cases) {
        const TempFolder folder;
        const OpenFile temporary = Must(OpenFile::CreateUnique(folder.path(), ".tovrel-download-", ".part"));
        EXPECT_EQ(Must(publishDownload(temporary, folder.path(), name)), folder / published) << name;
    }
}

}  // namespace
}  // namespace tovrel::app
