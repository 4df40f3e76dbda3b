/*
 * Builds a desktop out of an X server and a window manager, then starts programs on it and drives
 * them from outside. The server has to announce its number before anything else can start, because
 * environment() hands that number to each later program. Keys, clicks and window queries go
 * through xdotool, and pixels are read from the display by FFmpeg. The home folder also carries
 * the files by which both servers say that they are ready.
 */
#include "native/Desktop.h"

#include <algorithm>

#include "support/BuildTree.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Must.h"

namespace tovrel::native {
namespace {

// Waits for content, not just for the name: the shell creates the file before anything is written
// to it, and an empty one would give no display number.
void await(const TempFolder& folder, const std::string& name) {
    if (!Eventually([&] { return std::ranges::count(folder.Names(), name) > 0 && !folder.Read(name).empty(); })) {
        Abort("the desktop did not start: no " + name);
    }
}

}  // namespace

// Without a socket file, the display exists only in the test's own network namespace.
Desktop::Desktop()
    : server_({.arguments = {"sh", "-c",
                             "exec Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -nolisten unix -noreset "
                             "3>display"},
               .folder = home_.path()}) {
    await(home_, "display");
    // The server picks a free number itself and ends it with a newline, which stoi ignores: "1\n"
    // becomes ":1".
    display_ = ":" + std::to_string(std::stoi(home_.Read("display")));
    windowManager_.emplace(Command{.arguments = {"openbox", "--startup", "sh -c 'echo yes >ready'"},
                                   .environment = environment(),
                                   .folder = home_.path()});
    // The window manager runs the command that writes this file, so from here on windows are
    // managed and one can be active.
    await(home_, "ready");
}

std::map<std::string, std::string> Desktop::environment() const {
    return {
        {"DISPLAY", display_},
        {"HOME", home_.path()},
        {"XDG_CACHE_HOME", home_ / "cache"},
        {"XDG_CONFIG_HOME", home_ / "config"},
        {"XDG_RUNTIME_DIR", home_.path()},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"LC_ALL", "C.UTF-8"},
        {"QT_QPA_PLATFORM", "xcb"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"TOVREL_BENCHMARK", "1"},
    };
}

Peer Desktop::launch(std::vector<std::string> arguments, std::map<std::string, std::string> environment) const {
    arguments.insert(arguments.begin(), BuiltPath("Tovrel.app/Contents/MacOS/Tovrel"));
    return run(std::move(arguments), std::move(environment));
}

Peer Desktop::run(std::vector<std::string> arguments, std::map<std::string, std::string> environment) const {
    // merge() keeps the keys that are already there, so a value given by the caller wins over the
    // desktop's own.
    environment.merge(this->environment());
    return Peer({.arguments = std::move(arguments), .environment = std::move(environment)});
}

Peer Desktop::launchHelper(std::vector<std::string> arguments) const {
    // The list must not be empty, since its first element is replaced by the full path.
    arguments.front() = BuiltPath(arguments.front());
    return Peer({.arguments = std::move(arguments), .environment = environment()});
}

std::string Desktop::xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    std::string printed;
    const auto keep = [&](std::string_view bytes) {
        printed += bytes;
        return Result<void>();
    };
    const auto discard = [](std::string_view) { return Result<void>(); };
    const bool ran = RunCommand({}, {.arguments = arguments, .environment = environment()}, keep, discard).has_value();
    // When only newlines or nothing was printed, npos + 1 wraps to 0 and the result is empty. A
    // failed run gives the same empty string.
    return ran ? printed.substr(0, printed.find_last_not_of('\n') + 1) : "";
}

void Desktop::click(int x, int y, int times) const {
    xdotool({"mousemove", "--window", xdotool({"getactivewindow"}), std::to_string(x), std::to_string(y), "click",
             "--repeat", std::to_string(times), "--delay", "40", "1"});
}

std::string Desktop::title() const {
    return xdotool({"getactivewindow", "getwindowname"});
}

std::string Desktop::size() const {
    const std::string geometry = xdotool({"getactivewindow", "getwindowgeometry"});
    // The size is the last word of the output. Without a space, rfind() + 1 is 0, so empty output
    // stays empty.
    return geometry.substr(geometry.rfind(' ') + 1);
}

std::string Desktop::picture() const {
    // The middle of the area is 400 + 800 / 2 = 800 and 250 + 400 / 2 = 450, that of the 1600 by
    // 900 screen.
    return picture(400, 250, 800, 400);
}

bool Desktop::standsStill() const {
    const std::string first = picture();
    return !Eventually([&] { return picture() != first; }, std::chrono::seconds(1));
}

void Desktop::saveScreen(const std::string& file) const {
    FFmpeg({"-f", "x11grab", "-video_size", "1600x900", "-i", display_, "-frames:v", "1", file});
}

std::string Desktop::picture(int x, int y, int width, int height) const {
    // The pointer is left out, so moving the mouse alone does not change the checksum.
    return FFmpeg({"-f", "x11grab", "-draw_mouse", "0", "-video_size",
                   std::to_string(width) + "x" + std::to_string(height), "-i",
                   display_ + "+" + std::to_string(x) + "," + std::to_string(y), "-frames:v", "1", "-f", "md5", "-"});
}

// Counts from the start of the log, so a caller that waits for a seek compares with the count from
// before it.
int restarts(const Peer& app) {
    const std::string log = app.Log();
    int count = 0;
    for (auto at = log.find("PLAYBACK_READY"); at != std::string::npos; at = log.find("PLAYBACK_READY", at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace tovrel::native
