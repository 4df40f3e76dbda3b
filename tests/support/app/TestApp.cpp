/*
 * Runs the application in-process and logs its events for the inherited waiting methods. Actions
 * are encoded to JSON text before they are handled.
 */
#include "support/app/TestApp.h"

#include "support/Must.h"

namespace tovrel::inline support {

TestApp::TestApp(const std::string& home, TestAppOptions options)
    : app_(Must(app::App::New(
          [this, observer = std::move(options.observer)](const json::Value& event) {
              // Encoding and parsing again gives tests what would survive the trip as text, not
              // the in-memory value.
              json::Value received = Must(json::Parse(json::Encode(event)));
              if (observer) {
                  observer(*this, received);
              }
              Add(std::move(received));
          },
          home, home, options.ffmpeg, std::move(options.airplayListen)))) {}

void TestApp::Send(std::string_view action, json::Object fields) {
    fields.Set("action", action);
    app_->Handle(json::Encode(std::move(fields)));
}

}  // namespace tovrel::inline support
