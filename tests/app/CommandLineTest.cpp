/*
 * Runs ParseCommandLine over a table of argument lists and compares the target and the exit status
 * it returns with those of each row.
 */
#include "app/CommandLine.h"

#include "base/FileSystem.h"
#include "support/Test.h"

namespace tovrel::app {
namespace {

TEST(CommandLine, GivesOneTargetOrAnExitStatus) {
    const struct {
        std::vector<const char*> arguments;
        std::string target;
        // Rows that leave this out expect no status at all, which sets a launch that goes on apart
        // from --help, with 0, and from a refused line, with 2.
        std::optional<int> status;
    } cases[] = {
        {{}, ""},
        {{"-open=Magnet:?xt=x", "--update-rolled-back"}, "Magnet:?xt=x"},
        {{"--report", "r", "file://LocalHost/a%20b.mkv"}, "/a b.mkv"},
        {{"--", "-x/../y"}, Must(AbsolutePath("y"))},
        {{"--help"}, "", 0},
        {{"--open"}, "", 2},
        {{"--unknown"}, "", 2},
        {{"--update-rolled-back=maybe"}, "", 2},
        {{"--open", "a", "b"}, "", 2},
        {{"a", "--report", "r"}, "", 2},
        {{"file://elsewhere/a"}, "", 2},
        {{"file:///a?b"}, "", 2},
    };
    for (auto [arguments, target, status] : cases) {
        // The program's name goes first, as in main's argv, so even the empty row has a last
        // argument to print.
        arguments.insert(arguments.begin(), "Tovrel");
        const CommandLine line = ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
        EXPECT_EQ(line.target, target) << arguments.back();
        EXPECT_EQ(line.exitStatus, status) << arguments.back();
    }
}

}  // namespace
}  // namespace tovrel::app
