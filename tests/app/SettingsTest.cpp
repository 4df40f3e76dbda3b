/*
 * Checks what Settings writes to .tovrel.json, what it gives to the keyring and which files it
 * refuses to replace, and how migrateOlvane takes over files with former names. The fixture builds
 * Settings over a temporary home before a test writes anything there, so the file is read when a
 * call needs it and not just at construction. Tests then compare the file, the saved hosts and the
 * logged events. A Keyring object in a test provides the place where passwords can go; without one
 * they are dropped.
 */
#include "app/settings/Settings.h"

#include "app/settings/Migration.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "support/Test.h"
#include "support/app/EventLog.h"
#include "support/peers/Keyring.h"

namespace tovrel::app {
namespace {

// One server at the top level, with no version and no list of hosts. Its protocol and host differ
// in case from those of nas, and it has no port, so finding its password by nas depends on both
// being normalized.
constexpr char kOlderFile[] = R"({"protocol":"SFTP","host":"nas","user":"me","password":"s3cret","remember":true})";

class SettingsTest : public testing::Test {
protected:
    const remote::Config nas{.protocol = "sftp", .host = "NAS", .port = 22, .user = "me", .remember = true};
    const TempFolder home;
    EventLog log;
    const Events events{[this](const json::Value& event) { log.Add(event); }};
    // Comes last because it is built from events and home, and events writes to log.
    Settings settings{{}, events, home.path()};

    /// Where passwords have nowhere to go but the file, they are forgotten instead, once the user has been told.
    void ForgetsPasswordsThatHaveNowhereToGo() {
        home.Write(".tovrel.json", kOlderFile);
        // The first save after the older file appears also converts it, so its password is already
        // lost here.
        Must(settings.saveStatistics(true));
        Must(settings.save({.protocol = "ftp", .host = "box", .password = "other", .remember = true}));
        Must(settings.updateRecentPlaylists([](auto& paths) { paths.push_back("/a.m3u"); }));
        const std::string file = home.Read(".tovrel.json");
        EXPECT_FALSE(Contains(file, "s3cret") || Contains(file, "other") || Contains(file, "password")) << file;
        EXPECT_TRUE(Contains(file, R"("show_statistics": true)")) << file;
        const auto hosts = settings.savedHosts();
        ASSERT_EQ(hosts.size(), 2u);
        // The newest server comes first, so nas is second. Both stay marked as remembered although
        // their passwords are gone.
        EXPECT_TRUE(hosts[0].remember && hosts[1].remember && hosts[1].host == "nas");
        EXPECT_EQ(settings.rememberedPassword(nas), "");
        const auto errors = log.All("error");
        // Two passwords were dropped, but the user is told once.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]["text"],
                  "the password cannot be remembered, because no keyring (Secret Service) is running");
    }
};

TEST_F(SettingsTest, KeepsTheNewestFiftyServersOnceEach) {
    for (int port = 1; port <= 51; ++port) {
        Must(settings.save({.protocol = "ftp", .host = "host", .port = port, .password = "s3cret", .trust = "key"}));
    }
    // Becomes ftp, host and the default port 21, which is already in the list, so that entry moves
    // to the front instead of being added again.
    Must(settings.save({.protocol = " FTP ", .host = "HOST"}));
    Must(settings.savePreload(false));
    Must(settings.profile([](bool preload) { EXPECT_FALSE(preload); }));

    const json::Array hosts = log.Await("hosts", {{"preload", false}})["hosts"].Elements();
    // Of ports 1 to 51 the oldest, 1, has dropped out. The order is now 21, 51, 50 and so on down
    // to 2.
    ASSERT_EQ(hosts.size(), 50u);
    EXPECT_EQ(hosts.front()["port"], 21);
    EXPECT_EQ(hosts.back()["port"], 2);
    EXPECT_FALSE(Contains(home.Read(".tovrel.json"), "s3cret") || Contains(home.Read(".tovrel.json"), "trust"));
    // Only the owner may read or write the file.
    EXPECT_EQ(Must(Stat(home / ".tovrel.json")).permissions, 0600u);
}

TEST_F(SettingsTest, NeverOverwritesAFileThatItCannotRead) {
    // The first text is cut off in the middle; the second is valid JSON whose hosts are not a
    // list. Saving has to fail for both and leave each as it was.
    for (const char* text : {R"({"version":2,"hosts":)", R"({"version":2,"hosts":7})"}) {
        home.Write(".tovrel.json", text);
        EXPECT_FALSE(settings.saveStatistics(true));
        EXPECT_EQ(home.Read(".tovrel.json"), text);
    }
}

TEST_F(SettingsTest, ForgetsPasswordsWithoutASessionBus) {
    ForgetsPasswordsThatHaveNowhereToGo();
}

TEST_F(SettingsTest, ForgetsPasswordsWhereTheBusHasNoSecretService) {
    // Here a bus runs without the service, which has to end in the same single message as having
    // no bus.
    const Keyring bus(Keyring::Service::Absent);
    ForgetsPasswordsThatHaveNowhereToGo();
}

TEST_F(SettingsTest, MovesPasswordsToTheKeyringWhereAnotherHomeLeavesThemAlone) {
    const Keyring keyring;
    // A password that was not to be remembered leaves the file all the same.
    home.Write(".tovrel.json", R"({"version":2,"hosts":[{"protocol":"ftp","host":"nas","password":"unwanted"}]})");
    // Reading the hosts is enough to rewrite the file without the password.
    EXPECT_EQ(settings.savedHosts().at(0).password, "");
    EXPECT_FALSE(Contains(home.Read(".tovrel.json"), "unwanted"));

    home.Write(".tovrel.json", kOlderFile);
    Must(settings.profile([](bool) {}));
    EXPECT_TRUE(log.Await("profile")["config"]["password"].IsNull());
    EXPECT_FALSE(Contains(home.Read(".tovrel.json"), "s3cret"));

    const TempFolder otherHome;
    // The other home knows no servers but shares the keyring, so its save must not clear away
    // passwords that it does not recognize.
    Must(Settings({}, events, otherHome.path()).savePreload(true));
    EXPECT_EQ(settings.rememberedPassword(nas), "s3cret");

    Must(settings.forgetSource(nas));
    // Saved again with remember set but no password, which must not bring the forgotten one back.
    Must(settings.save(nas));
    EXPECT_EQ(settings.rememberedPassword(nas), "");
}

TEST(Migration, TakesOverFormerNamesAndReplacesNothing) {
    const TempFolder home;
    home.Write(".olvane.json", "former");
    home.Write(".olvane_known_hosts", "former");
    home.Write(".tovrel_known_hosts", "present");
    home.Write("Olvane/block", "");
    // Without a Tovrel folder the former one stays in use, and its path is returned. Once both
    // exist, as below, Tovrel wins.
    EXPECT_EQ(Must(migrateOlvane(home.path(), home.path())), home / "Olvane");
    EXPECT_EQ(home.Read(".tovrel.json"), "former");
    EXPECT_EQ(Must(Stat(home / ".tovrel.json")).permissions, 0600u);
    EXPECT_EQ(home.Read(".tovrel_known_hosts"), "present");

    home.Write("Tovrel/block", "");
    EXPECT_EQ(Must(migrateOlvane(home.path(), home.path())), home / "Tovrel");

    // Writing a file beneath .olvane.json makes that name a folder, which the migration has to
    // refuse.
    home.Write("other/.olvane.json/file", "");
    EXPECT_EQ(ErrorText(migrateOlvane(home.path(), home / "other")),
              "cannot migrate .olvane.json: expected a regular settings file");
}

}  // namespace
}  // namespace tovrel::app
