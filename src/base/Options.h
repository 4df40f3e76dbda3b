#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrel::inline base {

/// The exit status of a program that was called wrongly.
constexpr int kUsageStatus = 2;

/// An option and the variable that takes its value. One with a `bool` is a switch.
struct Option {
    std::string_view name;
    std::string_view description;
    std::variant<std::string*, std::int64_t*, bool*> target;
};

struct ParsedOptions {
    /// Set when the program should end at once; the error or the help has been printed.
    std::optional<int> exitStatus;
    /// What follows the options.
    std::vector<std::string> arguments;
};

/// Takes "--name value" and "--name=value", with one dash or two, up to "--" or the first other argument.
ParsedOptions ParseOptions(std::string_view program, std::span<const Option> options, int argc,
                           const char* const* argv);

}  // namespace tovrel::inline base
