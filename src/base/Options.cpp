#include "base/Options.h"

#include <algorithm>

#include "base/Log.h"
#include "base/Number.h"
#include "base/Result.h"
#include "base/Text.h"

namespace tovrel::inline base {

namespace {

using Arguments = std::span<const char* const>;

std::string_view Take(Arguments& arguments) {
    const std::string_view first = arguments.front();
    arguments = arguments.subspan(1);
    return first;
}

Result<void> Assign(const Option& option, std::string_view value) {
    if (const auto* text = std::get_if<std::string*>(&option.target)) {
        **text = value;
    } else if (const auto* flag = std::get_if<bool*>(&option.target)) {
        if (value != "true" && value != "false") {
            return Fail(fmt::format("Option --{} takes true or false", option.name));
        }
        **flag = value == "true";
    } else if (const auto number = ParseNumber<std::int64_t>(value)) {
        *std::get<std::int64_t*>(option.target) = *number;
    } else {
        return Fail(fmt::format("Option --{} takes a whole number", option.name));
    }
    return {};
}

/// Takes the options off the front of the arguments. The value says whether help was asked for.
Result<bool> TakeOptions(Arguments& arguments, std::span<const Option> options) {
    while (!arguments.empty() && arguments.front()[0] == '-' && arguments.front()[1] != '\0') {
        const std::string_view argument = TrimPrefix(Take(arguments).substr(1), "-");
        if (argument.empty()) {
            break;
        }
        const auto assignment = Cut(argument, "=");
        const std::string_view name = assignment ? assignment->first : argument;
        if (name == "h" || name == "help") {
            return true;
        }
        const auto option = std::ranges::find(options, name, &Option::name);
        if (option == options.end()) {
            return Fail(fmt::format("Unknown option --{}", name));
        }
        if (assignment) {
            TRY(Assign(*option, assignment->second));
        } else if (std::holds_alternative<bool*>(option->target)) {
            TRY(Assign(*option, "true"));
        } else if (!arguments.empty()) {
            TRY(Assign(*option, Take(arguments)));
        } else {
            return Fail(fmt::format("Option --{} needs a value", name));
        }
    }
    return false;
}

}  // namespace

ParsedOptions ParseOptions(std::string_view program, std::span<const Option> options, int argc,
                           const char* const* argv) {
    Arguments arguments = Arguments(argv, argc).subspan(std::min(argc, 1));
    const Result<bool> help = TakeOptions(arguments, options);
    if (help && !*help) {
        return {.arguments = {arguments.begin(), arguments.end()}};
    }
    if (!help) {
        LogLine(help.error().text());
    }
    Log("Options of {}:", program);
    for (const Option& option : options) {
        Log("  --{:<20} {}", option.name, option.description);
    }
    return {.exitStatus = help ? 0 : kUsageStatus};
}

}  // namespace tovrel::inline base
