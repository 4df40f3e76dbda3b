#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/CommandLine.h"

namespace tovrel::app {

class App;
class Updates;

/// All that an interface sees of the back end: JSON text in, JSON text out.
class Backend {
public:
    /// Takes one event. It is called from any task, perhaps under a lock, so it must not wait or send an action.
    using Emit = std::function<void(std::string event)>;

    /// Picks the folders, locates FFmpeg and starts the application.
    static Result<std::unique_ptr<Backend>> New(const CommandLine& commandLine, Emit emit);
    ~Backend();

    /// Takes one action and returns at once.
    void dispatchAction(std::string_view text);
    /// The ordinary shutdown; the destructor does the same.
    void Close();

private:
    Backend(std::unique_ptr<App> app, std::unique_ptr<Updates> updates);

    const std::unique_ptr<App> app_;
    const std::unique_ptr<Updates> updates_;
};

}  // namespace tovrel::app
