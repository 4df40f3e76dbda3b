/*
 * Drives a `tovrel-bridge` child over two pipes: each action goes to its standard input as one
 * line of JSON, and events come back as lines on its standard output. `Await` and `AwaitHolding`
 * use up the events that they pass, so callers must wait for events in the order in which they
 * arrive.
 */
#include "bench/Bridge.h"

#include <fmt/core.h>

#include "support/BuildTree.h"
#include "support/Eventually.h"
#include "support/Must.h"

namespace tovrel::bench {

Bridge::Bridge() : Bridge(Must(Pipe::Create()), Must(Pipe::Create())) {
    Send({{"action", "metrics"}});
    Await("transfer");
}

// The child's ends stay in the parameters and go away with them. A write end of `events` kept open
// here would hide the child's exit from `ReadLine`, which knows it by the end of the stream.
Bridge::Bridge(Pipe actions, Pipe events)
    : process_(Must(Process::Start({.arguments = {BuiltPath("tovrel-bridge"), "--data-dir", data_.path()},
                                    .input = actions.reader.get(),
                                    .output = events.writer.get()}))),
      actions_(std::move(actions.writer), "actions"),
      events_(std::move(events.reader), "events") {}

void Bridge::Send(const json::Object& action) {
    Must(actions_.Write(json::Encode(action) + "\n"));
}

void Bridge::Await(std::string_view type, const std::function<void(std::string_view event)>& passed) {
    const std::string member = fmt::format(R"("type":"{}")", type);
    for (std::string event = ReadLine(); event.rfind(member) == event.npos; event = ReadLine()) {
        if (passed) {
            passed(event);
        }
    }
}

json::Value Bridge::AwaitHolding(std::string_view type, std::string_view text) {
    const std::string member = fmt::format(R"("type":"{}")", type);
    std::string event = ReadLine();
    while (event.find(member) == event.npos || event.find(text) == event.npos) {
        event = ReadLine();
    }
    return Must(json::Parse(event));
}

std::string Bridge::ReadLine() {
    std::size_t end = unread_.find('\n');
    while (end == unread_.npos) {
        char buffer[64 * 1024];
        // The time limit starts anew for each chunk, so it bounds the silence, not the whole line.
        Must(Poll(CancelScope({}, kPatience).context(), events_.descriptor(), POLLIN));
        const std::size_t count = Must(events_.Read(buffer));
        if (count == 0) {
            Abort("the bridge has exited");
        }
        unread_.append(buffer, count);
        // Only the new bytes are searched, as the earlier ones held no newline. Otherwise a long
        // listing would be scanned again after each chunk.
        end = unread_.find('\n', unread_.size() - count);
    }
    std::string line = unread_.substr(0, end);
    unread_.erase(0, end + 1);
    return line;
}

}  // namespace tovrel::bench
