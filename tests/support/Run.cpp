/*
 * Runs a command to its end within 170 s, gathering its two output streams separately. Standard
 * output is the result; standard error goes into the failure message, beside the command line and
 * the error, and is dropped on success.
 */
#include "support/Run.h"

#include <fmt/core.h>

#include "base/Text.h"
#include "support/Must.h"

namespace tovrel::inline support {

std::string Output(Command command, std::source_location where) {
    const auto collectInto = [](std::string& text) {
        return [&text](std::string_view bytes) -> Result<void> {
            text.append(bytes);
            return {};
        };
    };
    std::string output;
    std::string errors;
    const CancelScope limit({}, 170s);
    if (const auto run = RunCommand(limit.context(), command, collectInto(output), collectInto(errors)); !run) {
        Abort(fmt::format("{}: {}\n{}", JoinTexts(command.arguments, " "), run.error().text(), errors), where);
    }
    return output;
}

}  // namespace tovrel::inline support
