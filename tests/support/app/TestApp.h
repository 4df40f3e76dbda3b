#pragma once

#include <memory>
#include <string>

#include "app/App.h"
#include "support/app/EventLog.h"

namespace tovrel::inline support {

/// The real application in this process, with `home` as its home and cache folder. Actions and events pass as JSON
/// text.
class TestApp : public EventLog {
public:
    explicit TestApp(const std::string& home);

    void Send(std::string_view action, json::Object fields = {});
    app::App& app() { return *app_; }

private:
    std::unique_ptr<app::App> app_;
};

}  // namespace tovrel::inline support
