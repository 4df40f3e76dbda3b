#pragma once

#include <optional>

#include "support/TempFolder.h"
#include "support/peers/Peer.h"

namespace tovrel::native {

/// A private X display with a window manager and a fresh home folder, on which the real app runs.
class Desktop {
public:
    Desktop();

    /// Starts the app. It writes a line to its log whenever playback starts or goes on after a seek.
    Peer launch(std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) const;
    /// Starts a helper of the build tree, named by the first argument, on the same display.
    Peer launchHelper(std::vector<std::string> arguments) const;

    /// Starts any program on this desktop, such as a session bus whose services should show their windows here.
    Peer run(std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) const;
    /// Such as ":1", for a window of this process.
    const std::string& display() const { return display_; }

    /// Runs xdotool, whose keys and clicks the app cannot tell from a person's. Returns what it prints.
    std::string xdotool(std::vector<std::string> arguments) const;
    /// Clicks at a point of the active window.
    void click(int x, int y, int times = 1) const;
    /// Of the active window; empty when there is none.
    std::string title() const;
    /// Of the active window, such as "1180x760".
    std::string size() const;
    /// A checksum of the pixels in the middle of the screen.
    std::string picture() const;
    /// Whether the picture stays the same for a second.
    bool standsStill() const;
    /// The home folder that the app is given.
    const TempFolder& home() const { return home_; }
    /// Writes the whole screen to a PNG file, for a person to look at.
    void saveScreen(const std::string& file) const;
    /// Of the pixels in that area of the screen.
    std::string picture(int x, int y, int width, int height) const;

private:
    std::map<std::string, std::string> environment() const;

    TempFolder home_;
    Peer server_;
    std::string display_;
    std::optional<Peer> windowManager_;
};

/// How often playback has started, or gone on after a seek, by the log of an app that a `Desktop` launched.
int restarts(const Peer& app);

}  // namespace tovrel::native
