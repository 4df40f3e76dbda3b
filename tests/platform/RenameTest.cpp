#include "platform/Rename.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/FileSystem.h"
#include "base/Path.h"
#include "support/Test.h"

namespace tovrel::platform {
namespace {

/// Makes the kernel answer this thread as FAT and exFAT do.
void RefuseHardLinks() {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef SYS_link
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 1, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{std::size(rules), rules};
    ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
    ASSERT_TRUE(::link("/none", "/none") == -1 && errno == EPERM);
}

OpenFile Temporary(const TempFolder& folder, std::string_view bytes) {
    auto file = OpenFile::CreateUnique(folder.path(), ".part-");
    EXPECT_TRUE(file && file->Write(bytes));
    return std::move(*file);
}

void ExpectPublishingNeverReplaces() {
    const TempFolder folder;
    const OpenFile temporary = Temporary(folder, "new");
    const auto refused = Publish(temporary, folder.Write("taken", "mine"));
    EXPECT_TRUE(!refused && refused.error().Is(ErrorKind::Exist));
    ASSERT_TRUE(Publish(temporary, folder / "free"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"free", "taken"}));
    EXPECT_EQ(folder.Read("taken") + folder.Read("free"), "minenew");
}

/// The temporary name taken over, in a folder that others may write to, by a link to a file of the victim's or by a
/// file of another's: neither is published.
void ExpectPublishingOnlyItsOwnFile() {
    const TempFolder folder;
    const std::string victim = folder.Write("victim", "only mine");
    for (const bool link : {true, false}) {
        const OpenFile temporary = Temporary(folder, "clip");
        ASSERT_TRUE(Remove(temporary.path()));
        if (link) {
            ASSERT_EQ(::symlink(victim.c_str(), temporary.path().c_str()), 0);
        } else {
            folder.Write(path::Base(temporary.path()), "another's");
        }
        EXPECT_FALSE(Publish(temporary, folder / "clip.mp4"));
        EXPECT_FALSE(Lstat(folder / "clip.mp4"));
        ASSERT_TRUE(Remove(temporary.path()));
    }
    EXPECT_EQ(folder.Read("victim"), "only mine");
}

// Pictures named by the time to the millisecond meet an older one when the clock has gone back.
TEST(Publish, NumbersANewFileWhoseNameIsTaken) {
    const TempFolder folder;
    folder.Write("Shot.png", "older");
    folder.Write("Shot (1).png", "older too");
    EXPECT_EQ(Must(PublishNumbered(Temporary(folder, "new"), folder.path(), "Shot", ".png")), folder / "Shot (2).png");
    EXPECT_EQ(folder.Read("Shot.png") + folder.Read("Shot (1).png") + folder.Read("Shot (2).png"), "olderolder toonew");
    EXPECT_EQ(folder.Names().size(), 3u);
}

TEST(Publish, NeverReplacesWithOrWithoutHardLinks) {
    ExpectPublishingNeverReplaces();
    ExpectPublishingOnlyItsOwnFile();
    std::jthread([] {
        RefuseHardLinks();
        ExpectPublishingNeverReplaces();
        ExpectPublishingOnlyItsOwnFile();
    });
}

}  // namespace
}  // namespace tovrel::platform
