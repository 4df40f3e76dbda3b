#include "support/app/TestApp.h"

#include "support/Must.h"

namespace tovrel::inline support {

TestApp::TestApp(const std::string& home)
    : app_(Must(app::App::New([this](const json::Value& event) { Add(Must(json::Parse(json::Encode(event)))); }, home,
                              home, "ffmpeg"))) {}

void TestApp::Send(std::string_view action, json::Object fields) {
    fields.Set("action", action);
    app_->Handle(json::Encode(std::move(fields)));
}

}  // namespace tovrel::inline support
