#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/OpenFile.h"
#include "base/Process.h"
#include "support/TempFolder.h"

namespace tovrel::bench {

/// A running `tovrel-bridge` with a fresh data folder. Events are not parsed, so that the figures are the back end's.
class Bridge {
public:
    /// Returns once the back end answers.
    Bridge();

    void Send(const json::Object& action);
    /// Reads up to the next event of that type. `passed` gets the text of each one before it.
    void Await(std::string_view type, const std::function<void(std::string_view event)>& passed = {});
    /// Reads up to the next event of that type whose text holds `text`, and returns it parsed.
    json::Value AwaitHolding(std::string_view type, std::string_view text);

private:
    Bridge(Pipe actions, Pipe events);
    std::string ReadLine();

    TempFolder data_;
    Process process_;
    OpenFile actions_;
    OpenFile events_;
    std::string unread_;
};

}  // namespace tovrel::bench
