#include "base/Process.h"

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
    const auto run = RunCommand({}, {{"sh", "-c", "head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; exit 3"}},
                                countInto(output), countInto(errors));
    EXPECT_EQ(ErrorText(run), "exit status 3");
    EXPECT_EQ(output, 200'000u);
    EXPECT_EQ(errors, 300'000u);
}

TEST(Process, EndsAnEndlessChildWhenItsSinkFails) {
    const OutputSink refuse = [](std::string_view) -> Result<void> { return Fail("enough"); };
    EXPECT_EQ(ErrorText(RunCommand({}, {{"yes"}}, refuse, refuse)), "enough");
    EXPECT_TRUE(RunCommand({}, {{"/no/such/program"}}, refuse, refuse).error().Is(ErrorKind::NotExist));
}

}  // namespace
}  // namespace tovrel
