/*
 * Drives a whole TestApp by sending it playlist commands and reading back the events it recorded.
 * The app keeps its state in a home folder that outlasts it, so a test can restart it and see what
 * was kept.
 */
#pragma once

#include <optional>

#include "support/Test.h"
#include "support/app/TestApp.h"

namespace tovrel::app {

class PlaylistFixture : public testing::Test {
protected:
    using Texts = std::vector<std::string>;

    // The default index lies far beyond the end of the tests' short lists, so items are appended.
    void Add(const Texts& targets, std::int64_t index = 9999) {
        app->Send("playlist-add", {{"paths", targets}, {"index", index}});
    }

    void Play(const std::string& id) { app->Send("playlist-play", {{"item", id}}); }

    // Does not wait: a playlist event must already have arrived.
    json::Value Latest() const { return app->All("playlist").back(); }

    /// That member of each item, as the latest `playlist` event has it.
    Texts Column(std::string_view key) const {
        const json::Value playlist = Latest();
        Texts column;
        for (const json::Value& item : playlist["items"].Elements()) {
            column.push_back(item[key].Text());
        }
        return column;
    }

    /// Waits until a `playlist-item` event gives the item that member.
    json::Value AwaitItem(const std::string& id, std::string_view key) const {
        // Stays null if the wait times out, and the test then continues with that value.
        json::Value found;
        const auto arrived = [&] {
            for (const json::Value& event : app->All("playlist-item")) {
                if (event["item"]["id"] == id && !event["item"][key].Text().empty()) {
                    found = event["item"];
                }
            }
            return !found.IsNull();
        };
        EXPECT_TRUE(Eventually(arrived)) << "item " << id << " has no " << key;
        return found;
    }

    // emplace destroys the running app before it builds the next one on the same folder.
    void Restart() { app.emplace(home.path()); }

    TempFolder home;
    TempFolder media;
    std::optional<TestApp> app{std::in_place, home.path()};
};

}  // namespace tovrel::app
