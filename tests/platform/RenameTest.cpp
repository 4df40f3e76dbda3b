#include "platform/Rename.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/Test.h"

namespace tovrel::platform {
namespace {

#ifdef SYS_link
constexpr unsigned kLinkCall = SYS_link;
#else
constexpr unsigned kLinkCall = SYS_linkat;
#endif

/// Makes the kernel answer this thread as FAT and exFAT do.
void RefuseHardLinks() {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLinkCall, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{std::size(rules), rules};
    ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
    ASSERT_TRUE(::link("/none", "/none") == -1 && errno == EPERM);
}

void ExpectPublishingNeverReplaces() {
    const TempFolder folder;
    const std::string temporary = folder.Write(".part", "new");
    const auto refused = Publish(temporary, folder.Write("taken", "mine"));
    EXPECT_TRUE(!refused && refused.error().Is(ErrorKind::Exist));
    ASSERT_TRUE(Publish(temporary, folder / "free"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"free", "taken"}));
    EXPECT_EQ(folder.Read("taken") + folder.Read("free"), "minenew");
}

TEST(Publish, NeverReplacesWithOrWithoutHardLinks) {
    ExpectPublishingNeverReplaces();
    std::jthread([] {
        RefuseHardLinks();
        ExpectPublishingNeverReplaces();
    });
}

}  // namespace
}  // namespace tovrel::platform
