#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "base/Process.h"
#include "support/Test.h"

namespace tovrel::inline support {

/// Runs the current test again in a child with user and mount namespaces of its own, where a fresh tmpfs of that many
/// bytes is mounted, and checks that it passes there. Returns the volume's folder in that child, and nothing here.
inline std::optional<std::string> OnSmallVolume(std::int64_t bytes) {
    constexpr const char* kVolume = "TOVREL_TEST_VOLUME";
    if (std::string folder = Environment(kVolume); !folder.empty()) {
        return folder;
    }
    const TempFolder mount;
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const Command command{
        .arguments = {"unshare", "-rm", "sh", "-ec", R"(mount -t tmpfs -o size="$1" tmpfs "$0"; shift; exec "$@")",
                      mount.path(), std::to_string(bytes), std::filesystem::read_symlink("/proc/self/exe").string(),
                      fmt::format("--gtest_filter={}.{}", test.test_suite_name(), test.name())},
        .environment = {{kVolume, mount.path()}}};
    std::string output;
    const auto collect = [&output](std::string_view text) -> Result<void> {
        output.append(text);
        return {};
    };
    EXPECT_TRUE(RunCommand({}, command, collect, collect)) << output;
    return std::nullopt;
}

}  // namespace tovrel::inline support
