#include "remote/Local.h"

#include <unistd.h>

#include "base/Text.h"
#include "support/Test.h"

namespace tovrel::remote {
namespace {

TEST(Local, ListsFoldersFirstAndLinkedFilesAtTheirTargetsSize) {
    const TempFolder folder;
    for (const char* name : {"b.Wave", "Ä", "à", "A.MKV", "z/inside", ".hidden"}) {
        folder.Write(name, "0123456789");
    }
    ASSERT_EQ(::symlink("A.MKV", (folder / "link.mp4").c_str()), 0);
    ASSERT_EQ(::symlink("z", (folder / "shortcut").c_str()), 0);

    const auto entries = Must(Local().List({}, folder.path() + "/"));
    std::vector<std::string> names;
    for (const Entry& entry : entries) {
        names.push_back(entry.name);
    }
    ASSERT_EQ(JoinTexts(names, " "), "z A.MKV b.Wave link.mp4 shortcut à Ä");
    EXPECT_TRUE(entries[1].video && entries[2].audio);
    EXPECT_EQ(entries[3].path, folder / "link.mp4");
    EXPECT_EQ(entries[3].size, 10);
    EXPECT_EQ(entries[3].modified, entries[1].modified);
    EXPECT_FALSE(entries[4].dir);
}

TEST(Local, ReadsShortAtTheEndAndRenamesWithoutReplacing) {
    const TempFolder folder;
    const std::string a = folder.Write("a", "0123456789");
    const std::string b = folder.Write("b", "other");
    Local local;
    char buffer[10];
    EXPECT_EQ(std::string_view(buffer, Must(local.ReadAt({}, a, buffer, 5))), "56789");

    EXPECT_EQ(ErrorText(local.Rename({}, a, b)), "Destination already exists");
    EXPECT_EQ(ErrorText(local.Rename({}, a, "no-such-name")), "Destination must be an absolute path");
    Must(local.Rename({}, a, folder / "c"));
    EXPECT_EQ(folder.Read("b"), "other");
    EXPECT_EQ(folder.Read("c"), "0123456789");
}

}  // namespace
}  // namespace tovrel::remote
