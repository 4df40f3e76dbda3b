/*
 * Drives the bridge program through two pipes: actions go to its standard input as lines of JSON,
 * and a collector task parses the lines of its standard output into the inherited event log. Quit
 * ends it in order by closing the input, while Kill ends its whole process group at once. Both
 * wait for the process first and then for the collector, so the log is complete when they return.
 */
#include "support/app/BridgeClient.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

#include "support/BuildTree.h"
#include "support/Eventually.h"
#include "support/Must.h"

namespace tovrel::inline support {

BridgeClient::BridgeClient(const std::string& dataFolder) : BridgeClient(dataFolder, {}) {}

// The bridge's own command line is appended to the wrapper's; an empty wrapper runs the bridge
// directly.
BridgeClient::BridgeClient(const std::string& dataFolder, std::vector<std::string> wrapper)
    : BridgeClient(
          [&] {
              wrapper.insert(wrapper.end(), {BuiltPath("tovrel-bridge"), "--data-dir", dataFolder});
              return wrapper;
          }(),
          Must(Pipe::Create()), Must(Pipe::Create())) {}

// The pipes are taken by value so that this process's copies of the child's ends go away with the
// parameters. A write end kept open here would keep the collector from seeing the end of the
// events.
BridgeClient::BridgeClient(std::vector<std::string> arguments, Pipe actions, Pipe events)
    : process_(Must(Process::Start({.arguments = std::move(arguments),
                                    .input = actions.reader.get(),
                                    .output = events.writer.get(),
                                    .errors = STDERR_FILENO,
                                    .newSession = true}))),
      actions_(std::move(actions.writer), "actions") {
    collector_.Spawn(
        [this, file = OpenFile(std::move(events.reader), "events")]() mutable { std::ignore = Collect(file); });
}

void BridgeClient::Send(std::string_view action, json::Object fields) {
    fields.Set("action", action);
    Must(actions_.Write(json::Encode(std::move(fields)) + "\n"));
}

namespace {

/// Every thread's stack of a running process, to say where it hangs.
std::string Stacks(pid_t process) {
    std::string stacks;
    const auto keep = [&](std::string_view bytes) -> Result<void> {
        stacks += bytes;
        return {};
    };
    // Both gdb streams go into one text, and what arrived before a failure is kept.
    const Result<void> run =
        RunCommand(CancelScope({}, kPatience).context(),
                   {.arguments = {"gdb", "-nx", "-batch", "-p", std::to_string(process), "-ex", "thread apply all bt"}},
                   keep, keep);
    return run ? stacks : stacks + "(gdb: " + run.error().text() + ")";
}

}  // namespace

Result<void> BridgeClient::Quit() {
    TRY(actions_.Close());
    // A hang is reported with stacks while the process still exists; the short wait below then
    // decides the result.
    if (!Eventually([&] { return !process_.Running(); })) {
        std::cerr << "The bridge did not quit in time. Its threads:\n" << Stacks(id()) << std::flush;
    }
    TRY(process_.Wait(CancelScope({}, 1s).context()));
    collector_.Wait();
    // Signal 0 delivers nothing and just tests for existence. The bridge leads its own session, so
    // its id negated names its process group, and success means that something in it is still
    // alive.
    if (::kill(-id(), 0) == 0) {
        return Fail("the bridge left a child behind");
    }
    return {};
}

void BridgeClient::Kill() {
    ::kill(-id(), SIGKILL);
    std::ignore = process_.Wait();
    collector_.Wait();
}

Result<void> BridgeClient::Collect(OpenFile& events) {
    std::string unread;
    while (true) {
        char buffer[64 * 1024];
        TRY(Poll(collector_.context(), events.descriptor(), POLLIN));
        TRY_ASSIGN(const std::size_t count, events.Read(buffer));
        if (count == 0) {
            return {};
        }
        unread.append(buffer, count);
        // A read may end inside a line or hold several. After `{"a":1}`, a newline and `{"b`, the
        // first event is added and `{"b` stays in unread until its newline arrives.
        for (std::size_t end; (end = unread.find('\n')) != unread.npos; unread.erase(0, end + 1)) {
            TRY_ASSIGN(json::Value event, json::Parse(std::string_view(unread).substr(0, end)));
            Add(std::move(event));
        }
    }
}

}  // namespace tovrel::inline support
