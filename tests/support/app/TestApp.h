#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/App.h"
#include "support/app/EventLog.h"

namespace tovrel::inline support {

struct TestAppOptions {
    std::string ffmpeg = "ffmpeg";
    /// Sees each event before it is logged, on the task that emits it, and may hold it back.
    std::function<void(const EventLog& log, const json::Value& event)> observer;
    /// Where AirPlay presentations are served; the LAN when empty.
    delivery::ListenFactory airplayListen;
};

/// The real application in this process, with `home` as its home and cache folder. Actions and events pass as JSON
/// text.
class TestApp : public EventLog {
public:
    explicit TestApp(const std::string& home, TestAppOptions options = {});

    void Send(std::string_view action, json::Object fields = {});
    app::App& app() { return *app_; }

private:
    std::unique_ptr<app::App> app_;
};

}  // namespace tovrel::inline support
