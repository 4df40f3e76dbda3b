/*
 * Checks that a file is replaced as a whole or not at all. New contents are prepared apart from
 * the target and take its place only on success, so a reader finds either the old text or the new.
 */
#include "base/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/FileSystem.h"

#include "support/Test.h"

namespace tovrel {
namespace {

TEST(AtomicFile, AppearsWholeOrLeavesNothing) {
    const TempFolder folder;
    const std::string path = folder.Write("kept", "old");
    // The object goes away at the end of this statement without having been committed, and its
    // contents go with it.
    Must(Must(AtomicFile::Create(path)).Write("abandoned"));
    // A C call would end the path at the zero byte and overwrite "kept", so such a path is
    // refused.
    EXPECT_FALSE(WriteFileAtomically(path + '\0' + "x", "cut short"));
    EXPECT_EQ(folder.Read("kept"), "old");

    Must(WriteFileAtomically(path, "new"));
    EXPECT_EQ(folder.Read("kept"), "new");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept"});
}

// A settings file that the user keeps among other dot files, behind a link, and a playlist shared with others.
TEST(AtomicFile, WritesThroughTheUsersLinkAndKeepsTheMode) {
    const TempFolder folder;
    const std::string kept = folder.Write("dotfiles/settings.json", "old");
    // The chain has an absolute link and a relative one, which counts from the folder of the link
    // itself.
    ASSERT_EQ(::symlink("dotfiles/settings.json", (folder / "link").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "link").c_str(), (folder / ".settings.json").c_str()), 0);
    const std::string shared = folder.Write("shared.m3u", "old");
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);

    Must(WriteFileAtomically(folder / ".settings.json", "new"));
    Must(WriteFileAtomically(shared, "new"));
    Must(WriteFileAtomically(folder / "fresh", "new"));
    EXPECT_EQ(Must(Lstat(folder / ".settings.json")).type, FileType::Link);
    EXPECT_EQ(folder.Read("dotfiles/settings.json") + folder.Read("shared.m3u"), "newnew");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{".settings.json", "dotfiles", "fresh", "link", "shared.m3u"}));
    // No temporary file stays beside the real target either.
    EXPECT_EQ(folder.Names("dotfiles"), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(Must(Stat(shared)).permissions, 0644u);
    // A replaced file keeps its mode, while a new one is private to its owner.
    EXPECT_EQ(Must(Stat(folder / "fresh")).permissions, 0600u);
}

}  // namespace
}  // namespace tovrel
