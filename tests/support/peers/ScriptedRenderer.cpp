/*
 * Runs a Python script as a UPnP renderer and talks to it through a temporary folder that both
 * use. The public constructors meet in the private one, which starts the script with the folder,
 * an address, a port and the locations. Next appends a line to the quirks file there, while Calls
 * and Commands read back the calls file.
 */
#include "support/peers/ScriptedRenderer.h"

#include <fmt/core.h>

#include "base/Text.h"
#include "support/BuildTree.h"
#include "support/JsonLines.h"
#include "support/Must.h"

namespace tovrel::inline support {

namespace {

Command RendererCommand(const TempFolder& folder, const std::string& address, int port,
                        const std::vector<std::string>& locations) {
    Command command{{"/usr/bin/python3", SourcePath("tests/support/peers/scripted_renderer.py"), folder.path(), address,
                     std::to_string(port)}};
    for (const std::string& location : locations) {
        command.arguments.push_back(ReplaceAll(location, "{port}", std::to_string(port)));
    }
    return command;
}

}  // namespace

ScriptedRenderer::ScriptedRenderer() : ScriptedRenderer("127.0.0.1", {}) {}

ScriptedRenderer::ScriptedRenderer(const std::vector<std::string>& locations)
    : ScriptedRenderer("0.0.0.0", locations) {}

ScriptedRenderer::ScriptedRenderer(IPv6Loopback) : ScriptedRenderer("::1", {}) {}

ScriptedRenderer::ScriptedRenderer(std::string address, const std::vector<std::string>& locations)
    : host_(address == "::1" ? "[::1]" : "127.0.0.1"),
      quirks_(Must(OpenFile::CreateExclusive(folder_ / "quirks"))),
      peer_(RendererCommand(folder_, address, port_, locations)) {
    peer_.AwaitPort(port_);
}

std::string ScriptedRenderer::Location() const {
    return fmt::format("http://{}:{}/Kitchen", host_, port_);
}

void ScriptedRenderer::Next(std::string_view request, const json::Object& quirk) {
    Must(quirks_.Write(json::Encode(json::Array{request, quirk}) + "\n"));
}

std::vector<json::Value> ScriptedRenderer::Calls() const {
    return ReadJsonLines(folder_.Read("calls"));
}

std::vector<std::string> ScriptedRenderer::Commands() const {
    std::vector<std::string> commands;
    for (const json::Value& call : Calls()) {
        std::string command = call["request"].Text();
        if (command.starts_with("Get") || command.starts_with("/")) {
            continue;
        }
        // Empty arguments are left out: a Seek whose Target is 00:00:12.000 gives "Seek
        // 00:00:12.000", and a Stop just "Stop".
        for (const char* argument : {"CurrentURI", "Target", "DesiredMute", "DesiredVolume"}) {
            if (const std::string& value = call[argument].Text(); !value.empty()) {
                command += " " + value;
            }
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

}  // namespace tovrel::inline support
