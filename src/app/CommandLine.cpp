#include "app/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/Text.h"
#include "http/Url.h"

namespace tovrel::app {

namespace {

constexpr int kUsageStatus = 2;

struct Option {
    std::string_view name;
    std::string_view description;
    /// Null for the one switch.
    std::string CommandLine::*text;
};

constexpr Option kOptions[] = {
    {"open", "Open a local file, folder, HTTP video URL, or magnet link", &CommandLine::target},
    {"smoke", "Run playback smoke test with a local video or through the HTTP URL dialog", &CommandLine::smoke},
    {"report", "Smoke test report path", &CommandLine::report},
    {"snapshot", "Window snapshot path", &CommandLine::snapshot},
    {"data-dir", "Override cache/profile directory for isolated testing", &CommandLine::dataDir},
    {"update-health", "Internal updater startup acknowledgement", &CommandLine::updateHealth},
    {"update-rolled-back", "Internal updater recovery notification", nullptr},
};

using Arguments = std::span<const char* const>;

std::string_view Take(Arguments& arguments) {
    const std::string_view first = arguments.front();
    arguments = arguments.subspan(1);
    return first;
}

/// Takes the options off the front of the arguments. The value says whether help was asked for.
Result<bool> TakeOptions(Arguments& arguments, CommandLine& line) {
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
        const Option* option = std::ranges::find(kOptions, name, &Option::name);
        if (option == std::end(kOptions)) {
            return Fail(fmt::format("Unknown option --{}", name));
        }
        if (!option->text) {
            const std::string_view value = assignment ? assignment->second : "true";
            if (value != "true" && value != "false") {
                return Fail(fmt::format("Option --{} takes true or false", name));
            }
            line.updateRolledBack = value == "true";
        } else if (assignment || !arguments.empty()) {
            line.*option->text = assignment ? assignment->second : Take(arguments);
        } else {
            return Fail(fmt::format("Option --{} needs a value", name));
        }
    }
    return false;
}

void PrintOptions() {
    Log("Options of Tovrel:");
    for (const Option& option : kOptions) {
        Log("  --{:<20} {}", option.name, option.description);
    }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    Arguments arguments = Arguments(argv, argc).subspan(std::min(argc, 1));
    if (const auto help = TakeOptions(arguments, line); !help || *help) {
        if (!help) {
            LogLine(help.error().text());
        }
        PrintOptions();
        return {.exitStatus = help ? 0 : kUsageStatus};
    }

    const auto target = launchTarget(line.target, {arguments.begin(), arguments.end()});
    if (!target) {
        LogLine(target.error().text());
        Log("Usage: Tovrel [--open] <file, folder, HTTP URL, or magnet link>");
        return {.exitStatus = kUsageStatus};
    }
    line.target = *target;
    if (!line.smoke.empty()) {
        ::setenv("TOVREL_DEBUG", "1", 1);
    }
    return line;
}

Result<std::string> launchTarget(const std::string& open, const std::vector<std::string>& arguments) {
    if (arguments.size() > (open.empty() ? 1 : 0)) {
        return Fail("Open one source at a time; use either --open or a positional argument");
    }
    const std::string& target = arguments.empty() ? open : arguments.front();
    const std::string lower = ToLower(target);
    if (target.empty() || lower.starts_with("http://") || lower.starts_with("https://") ||
        lower.starts_with("magnet:")) {
        return target;
    }
    if (!lower.starts_with("file:")) {
        return AbsolutePath(target);
    }
    const auto url = http::Url::Parse(target);
    const bool local = url && (url->host.empty() || EqualIgnoringCase(url->host, "localhost"));
    if (!local || url->Path().empty() || !url->query.empty() || !url->fragment.empty()) {
        return Fail("Expected a local file URL");
    }
    return AbsolutePath(url->Path());
}

}  // namespace tovrel::app
