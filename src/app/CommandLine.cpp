/*
 * Turns the program's arguments into a CommandLine with at most one target. The option parser
 * writes straight into the fields, then launchTarget() merges `--open` with the positional
 * argument and brings the result into one form. Bad usage is printed here and comes back as an
 * exit status.
 */
#include "app/CommandLine.h"

#include <cstdlib>

#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/Options.h"
#include "base/Text.h"
#include "http/Url.h"

namespace tovrel::app {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    const Option options[] = {
        {"open", "Open a local file, folder, HTTP video URL, or magnet link", &line.target},
        {"smoke", "Run playback smoke test with a local video or through the HTTP URL dialog", &line.smoke},
        {"report", "Smoke test report path", &line.report},
        {"snapshot", "Window snapshot path", &line.snapshot},
        {"data-dir", "Override cache/profile directory for isolated testing", &line.dataDir},
        {"update-health", "Internal updater startup acknowledgement", &line.updateHealth},
        {"update-rolled-back", "Internal updater recovery notification", &line.updateRolledBack},
    };
    const ParsedOptions parsed = ParseOptions("Tovrel", options, argc, argv);
    if (parsed.exitStatus) {
        // A fresh value is returned, so that fields already filled by the parser do not travel
        // with an exit status.
        return {.exitStatus = parsed.exitStatus};
    }

    const auto target = launchTarget(line.target, parsed.arguments);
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
    // With `--open` no positional argument is allowed, without it one is: `--open a.mkv b.mkv`
    // fails as 1 > 0, and `a.mkv b.mkv` as 2 > 1.
    if (arguments.size() > (open.empty() ? 1 : 0)) {
        return Fail("Open one source at a time; use either --open or a positional argument");
    }
    const std::string& target = arguments.empty() ? open : arguments.front();
    const std::string lower = ToLower(target);
    // The lowered copy serves only to compare schemes; the target goes back in its own case. An
    // empty target is a success and means that nothing is to be opened.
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
