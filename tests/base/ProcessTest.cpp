/*
 * Runs real child processes and checks their output, exit status and lifetime. Output is passed to
 * sinks as it arrives, and a sink that fails ends the child.
 */
#include "base/Process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "support/Eventually.h"
#include "support/Test.h"

namespace tovrel {
namespace {

TEST(Process, DrainsBothStreamsAndReportsTheStatus) {
    std::size_t output = 0;
    std::size_t errors = 0;
    const auto countInto = [](std::size_t& count) {
        return [&count](std::string_view bytes) -> Result<void> {
            count += bytes.size();
            return {};
        };
    };
    // Both amounts are larger than a pipe usually holds. Reading one stream to its end before the
    // other would leave the child blocked on a full pipe.
    const auto run = RunCommand({}, {{"sh", "-c", "head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; exit 3"}},
                                countInto(output), countInto(errors));
    EXPECT_EQ(ErrorText(run), "exit status 3");
    EXPECT_EQ(output, 200'000u);
    EXPECT_EQ(errors, 300'000u);
}

// The program's name stands in parentheses and may contain one itself, so the state is looked for
// after the last. A zombie, state Z, counts as ended, as does a process without an entry.
bool Ended(pid_t id) {
    const std::string facts = ReadFile(fmt::format("/proc/{}/stat", id)).value_or("");
    const std::size_t named = facts.rfind(')');
    return named == std::string::npos || facts.substr(named + 2, 1) == "Z";
}

// A child started by a task thread that has ended since runs on; once the app has died, even by SIGKILL, it ends.
TEST(Process, AChildEndsWithTheAppAndNotWithTheThreadThatStartedIt) {
    const Pipe report = Must(Pipe::Create());
    // The forked process plays the app, so that it can be killed without ending the test.
    const pid_t app = ::fork();
    if (app == 0) {
        pid_t child = 0;
        std::thread([&] {
            if (auto started = Process::Start({{"sleep", "600"}})) {
                child = started->id();
                // Without this the child would end with its Process object, which goes away here.
                started->Abandon();
            }
        }).join();
        // The id stays 0 if the start failed, and the parent checks for that.
        std::ignore = ::write(report.writer.get(), &child, sizeof child);
        ::pause();
        ::_exit(0);
    }
    pid_t child = 0;
    ASSERT_EQ(::read(report.reader.get(), &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ASSERT_GT(child, 0);
    EXPECT_FALSE(Ended(child));
    ::kill(app, SIGKILL);
    ASSERT_EQ(::waitpid(app, nullptr, 0), app);
    // The kernel ends the child shortly after the app's death, not at the same moment.
    EXPECT_TRUE(Eventually([&] { return Ended(child); }));
    ::kill(child, SIGKILL);
}

TEST(Process, EndsAnEndlessChildWhenItsSinkFails) {
    const OutputSink refuse = [](std::string_view) -> Result<void> { return Fail("enough"); };
    // "yes" writes without end, so the call returns only because the sink refuses. The sink's
    // error is reported, not the status of the ended child.
    EXPECT_EQ(ErrorText(RunCommand({}, {{"yes"}}, refuse, refuse)), "enough");
    EXPECT_TRUE(RunCommand({}, {{"/no/such/program"}}, refuse, refuse).error().Is(ErrorKind::NotExist));
}

}  // namespace
}  // namespace tovrel
