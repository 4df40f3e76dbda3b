// The back end through tovrel-bridge, under a seeded random mix of actions over every kind of source, while the
// servers stall, drop connections and restart, and while the bridge itself is killed. TOVREL_SOAK_SECONDS bounds the
// run (45 s by default), TOVREL_SOAK_ACTIONS ends it sooner, and TOVREL_SOAK_SEED repeats one.

#include <sys/types.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <set>

#include <fmt/core.h>

#include "app/playlist/M3u.h"
#include "base/Environment.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "equalizer/Preset.h"
#include "http/Client.h"
#include "remote/Config.h"
#include "support/Eventually.h"
#include "support/Media.h"
#include "support/Run.h"
#include "support/Test.h"
#include "support/app/BridgeClient.h"
#include "support/peers/FileBrowserServer.h"
#include "support/peers/FileServer.h"
#include "support/peers/Nginx.h"
#include "support/peers/Relay.h"
#include "support/peers/Seeder.h"

namespace tovrel::app {
namespace {

namespace fs = std::filesystem;

std::int64_t Setting(const char* name, std::int64_t fallback) {
    return ParseNumber<std::int64_t>(Environment(name)).value_or(fallback);
}

/// What a process holds, as the kernel counts it.
struct Levels {
    std::int64_t threads = 0;
    std::int64_t descriptors = 0;
    std::int64_t children = 0;
    std::int64_t residentKiB = 0;
};

std::int64_t Count(const fs::path& folder) {
    std::error_code error;
    return std::distance(fs::directory_iterator(folder, error), fs::directory_iterator());
}

Levels Measure(pid_t process) {
    const fs::path proc = fmt::format("/proc/{}", process);
    Levels levels{Count(proc / "task"), Count(proc / "fd")};
    for (const auto& task : fs::directory_iterator(proc / "task")) {
        const std::string children = ReadFile(task.path() / "children").value_or("");
        levels.children += static_cast<std::int64_t>(Fields(children).size());
    }
    const std::string status = ReadFile(proc / "status").value_or("");
    for (const std::string_view line : Split(status, "\n")) {
        if (line.starts_with("VmRSS:")) {
            levels.residentKiB = ParseNumber<std::int64_t>(Fields(line).at(1)).value_or(0);
        }
    }
    return levels;
}

std::string Describe(const Levels& levels) {
    return fmt::format("{} threads, {} descriptors, {} children, {} KiB resident", levels.threads, levels.descriptors,
                       levels.children, levels.residentKiB);
}

/// The TCP sockets of a process's network, by inode, as "local port>remote port".
std::map<std::string, std::string> TcpSockets(pid_t process) {
    std::map<std::string, std::string> sockets;
    const auto port = [](std::string_view address) {
        const std::string_view hex = address.substr(address.rfind(':') + 1);
        int number = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), number, 16);
        return number;
    };
    for (const char* table : {"tcp", "tcp6"}) {
        const std::string text = ReadFile(fmt::format("/proc/{}/net/{}", process, table)).value_or("");
        for (const std::string_view line : Split(text, "\n")) {
            const auto fields = Fields(line);
            if (fields.size() > 9 && fields[0] != "sl") {
                sockets[fmt::format("socket:[{}]", fields[9])] = fmt::format("{}>{}", port(fields[1]), port(fields[2]));
            }
        }
    }
    return sockets;
}

/// What each descriptor of a process is open on, with the ports of a TCP socket.
std::string DescribeDescriptors(pid_t process) {
    const auto sockets = TcpSockets(process);
    std::string text;
    std::error_code error;
    for (const auto& descriptor : fs::directory_iterator(fmt::format("/proc/{}/fd", process), error)) {
        const std::string target = fs::read_symlink(descriptor.path(), error).string();
        const auto socket = sockets.find(target);
        text += fmt::format(" {}={}{}", descriptor.path().filename().string(), target,
                            socket == sockets.end() ? "" : "(tcp " + socket->second + ")");
    }
    return text;
}

class Soak : public testing::Test {
protected:
    enum class Kind { Local, Http, Sftp, Ftp, FileBrowser, Torrent };

    void SetUp() override {
        REQUIRE_LAN();
        const std::string film = Must(ReadFile(MakeVideo(media / "long film.mkv", {.seconds = 8})));
        const std::string clip = Must(ReadFile(MakeVideo(media / "short.mp4", {.seconds = 3})));
        const std::string song = Must(ReadFile(MakeAudio(media / "song.mp3", 4)));
        const std::string show = Must(ReadFile(MakeVideo(media / "show/episode.mkv", {.seconds = 4})));
        fixtures = {{"long film.mkv", film}, {"short.mp4", clip}, {"song.mp3", song}, {"episode.mkv", show}};
        nginx.emplace(media.path());
        httpRelay.emplace(nginx->port());
        sftp.emplace(FileServer::Kind::OpenSsh, media.path());
        sftpRelay.emplace(sftp->port());
        ftp.emplace(FileServer::Kind::Pyftpdlib, media.path());
        ftpRelay.emplace(ftp->port(), Duration(), Relay::Protocol::Ftp);
        fileBrowser.emplace(media.path());
        seeder.emplace(media / "show");
    }

    void Start() {
        bridge.emplace(home.path());
        bridge->Send("ready");
        ASSERT_TRUE(bridge->AwaitWithin(kPatience, "preferences")) << "the bridge does not answer after a start";
        ExpectStateWhole();
    }

    /// One action of a seeded random kind.
    void Act() {
        const int roll = Pick(100);
        Note(fmt::format(
            "action {}: {} at {} ms", actions, roll,
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() % 1000000));
        if (roll < 18) {
            Open(static_cast<Kind>(Pick(6)));
        } else if (roll < 36) {
            Play();
        } else if (roll < 46) {
            Seek();
        } else if (roll < 52) {
            bridge->Send("search", {{"text", Pick(std::vector<std::string>{"film", "song", "o", "episode"})},
                                    {"recursive", true},
                                    {"query", ++query}});
        } else if (roll < 58) {
            Download();
        } else if (roll < 63) {
            Clip();
        } else if (roll < 72) {
            EditPlaylist();
        } else if (roll < 77) {
            bridge->Send("equalizer-set", {{"query", ++query}, {"equalizer", SomeEqualizer()}});
        } else if (roll < 88) {
            Fault();
        } else if (roll < 94) {
            Quit();
        } else {
            Kill();
        }
    }

    void Open(Kind kind) {
        const remote::Config ftpProfile{"",       "",       "ftp",        "127.0.0.1", ftpRelay->port(),
                                        "tester", "secret", ftp->folder()};
        remote::Config sftpProfile{"", "", "sftp", "127.0.0.1", sftpRelay->port(), "tester", "secret", sftp->folder()};
        sftpProfile.trust = sftp->Fingerprint();
        const remote::Config fileBrowserProfile{
            .source = fileBrowser->Url(), .protocol = "filebrowser", .user = "tester", .password = "secret"};
        // What the browser shows changes with the source, even when that fails to list.
        entries.clear();
        switch (kind) {
            case Kind::Local:
                bridge->Send("local", {{"path", media / Pick(std::vector<std::string>{".", "show"})}});
                break;
            case Kind::Http:
                bridge->Send("local", {{"path", fmt::format("http://127.0.0.1:{}/short.mp4", httpRelay->port())}});
                break;
            case Kind::Sftp: bridge->Send("connect", {{"config", sftpProfile}}); break;
            case Kind::Ftp: bridge->Send("connect", {{"config", ftpProfile}}); break;
            case Kind::FileBrowser: bridge->Send("connect", {{"config", fileBrowserProfile}}); break;
            case Kind::Torrent: bridge->Send("torrent", {{"path", seeder->TorrentFile()}}); break;
        }
        if (kind == Kind::Http) {
            TakePlay(bridge->AwaitWithin(step, "play"));
        } else if (const auto listing = bridge->AwaitWithin(step, "listing", {{"searching", false}})) {
            for (const json::Value& entry : (*listing)["entries"].Elements()) {
                if (!entry["dir"].IsTrue() && fixtures.contains(path::Base(entry["path"].Text()))) {
                    entries.push_back(entry["path"].Text());
                }
            }
        } else {
            const auto said = bridge->All("error");
            Note(fmt::format("no listing of source {}; last said {}", static_cast<int>(kind),
                             said.empty() ? "nothing" : json::Encode(said.back())));
        }
    }

    /// What a long run tells along the way.
    void Note(const std::string& text) const {
        if (!Environment("TOVREL_SOAK_VERBOSE").empty()) {
            std::cerr << "soak: " << text << "\n";
        }
    }

    void Play() {
        if (entries.empty()) {
            return;
        }
        const std::string target = Pick(entries);
        bridge->Send("play", {{"path", target}});
        const auto play = bridge->AwaitWithin(step, "play", {{"path", target}});
        if (!play) {
            Note("no play of " + target);
            for (const char* type : {"status", "error", "play"}) {
                for (const auto& event : bridge->All(type)) {
                    Note(json::Encode(event));
                }
            }
        }
        TakePlay(play);
    }

    void TakePlay(const std::optional<json::Value>& play) {
        if (!play) {
            return;
        }
        playing = {(*play)["url"].Text(), path::Base((*play)["path"].Text()), (*play)["session"].Text()};
        if (!fixtures.contains(playing.name)) {
            playing.name = path::Base(Must(http::Url::Parse((*play)["path"].Text())).Path());
        }
        Seek();
    }

    /// Reads from the playing file as a player does after a seek: the bytes that arrive must be the served file's.
    void Seek() {
        const auto fixture = fixtures.find(playing.name);
        if (playing.url.empty() || fixture == fixtures.end()) {
            return;
        }
        const std::string& bytes = fixture->second;
        const std::size_t offset = static_cast<std::size_t>(Pick(static_cast<int>(bytes.size())));
        const auto url = http::Url::Parse(playing.url);
        ASSERT_TRUE(url);
        const CancelScope limit({}, step);
        const http::Request request{.url = *url, .headers = {{"Range", fmt::format("bytes={}-", offset)}}};
        auto response = http::Client().Send(limit.context(), request);
        if (!response || response->status() != 206) {
            return;
        }
        std::string received;
        std::string buffer(1 << 16, '\0');
        for (auto count = response->Read(buffer); count && *count > 0; count = response->Read(buffer)) {
            received.append(buffer, 0, *count);
        }
        ASSERT_LE(received.size(), bytes.size() - offset) << playing.name;
        ASSERT_TRUE(received == std::string_view(bytes).substr(offset, received.size()))
            << "wrong bytes of " << playing.name << " from " << offset;
        bridge->Send("seek-position", {{"session", playing.session}, {"position", 1.0}});
    }

    void Download() {
        if (entries.empty()) {
            return;
        }
        const std::string target = Pick(entries);
        const std::string destination = home / fmt::format("saved/{}-{}", ++query, path::Base(target));
        std::ignore = MakeFolders(home / "saved");
        downloads[destination] = path::Base(target);
        bridge->Send("download", {{"path", target}, {"destination", destination}});
        bridge->AwaitWithin(Pick(2) == 0 ? step : 0s, "status", {{"text", "Downloaded " + path::Base(target)}});
    }

    void Clip() {
        if (playing.session.empty()) {
            return;
        }
        const std::uint64_t clip = ++query;
        bridge->Send("record-start", {{"query", clip},
                                      {"session", playing.session},
                                      {"position", 0.5},
                                      {"duration", 3.0},
                                      {"format", Pick(std::vector<std::string>{"mp4", "mkv"})}});
        bridge->Send("record-stop", {{"query", clip}, {"session", playing.session}, {"position", 2.0}});
        bridge->AwaitWithin(Pick(2) == 0 ? step : 0s, "recording", {{"query", clip}, {"state", "saved"}});
    }

    void EditPlaylist() {
        const int roll = Pick(4);
        if (roll == 0 && !entries.empty()) {
            bridge->Send("playlist-add", {{"paths", json::Array{Pick(entries)}}, {"index", Pick(3)}});
        } else if (roll == 1 && !items.empty()) {
            bridge->Send("playlist-remove", {{"paths", json::Array{Pick(items)}}});
        } else if (roll == 2 && !items.empty()) {
            bridge->Send("playlist-move", {{"paths", json::Array{Pick(items)}}, {"index", Pick(4)}});
        } else {
            const std::string file = home / fmt::format("lists/{}.m3u8", Pick(3));
            std::ignore = MakeFolders(home / "lists");
            playlists.insert(file);
            bridge->Send("playlist-save", {{"path", file}});
        }
        if (const auto playlist = bridge->AwaitWithin(2s, "playlist")) {
            items.clear();
            for (const json::Value& item : (*playlist)["items"].Elements()) {
                items.push_back(item["id"].Text());
            }
        }
    }

    json::Value SomeEqualizer() {
        json::Array points;
        for (int left = Pick(4); left > 0; --left) {
            points.push_back(json::Object{
                {"kind", "bell"}, {"frequency", 100.0 * (1 + Pick(50))}, {"gain", Pick(12) - 6.0}, {"q", 1.0}});
        }
        return json::Object{{"enabled", Pick(2) == 1}, {"preamp", -1.0 * Pick(6)}, {"points", std::move(points)}};
    }

    /// Stalls, cuts or restarts a server, or lifts the stall.
    void Fault() {
        Relay* relay = Pick(std::vector<Relay*>{&*httpRelay, &*sftpRelay, &*ftpRelay});
        switch (Pick(5)) {
            case 0: relay->SetSilent(true); break;
            case 1: relay->Cut(); break;
            case 2:
                nginx->Stop();
                nginx->Start();
                break;
            case 3:
                seeder->Stop();
                seeder->Start();
                break;
            default:
                for (Relay* each : {&*httpRelay, &*sftpRelay, &*ftpRelay}) {
                    each->SetSilent(false);
                }
        }
    }

    /// Ends the bridge as the interface does, once it has settled: it must exit in time, and what it held in between
    /// must have come back to the level of a fresh start.
    void Quit(bool restart = true) {
        for (Relay* relay : {&*httpRelay, &*sftpRelay, &*ftpRelay}) {
            relay->SetSilent(false);
        }
        std::ignore = MakeFolders(home / "empty");
        bridge->Send("local", {{"path", (home / "empty")}});
        bridge->Send("ready");
        ASSERT_TRUE(bridge->AwaitWithin(kPatience, "preferences")) << "the bridge stopped answering";
        if (baseline) {
            // An item added from the browser keeps its source open, as the browser did, for as long as the playlist
            // holds it. An empty playlist lets go of them all.
            Note("before the playlist empties: " + Describe(Measure(bridge->id())));
            bridge->Send("playlist-new");
            ASSERT_TRUE(bridge->AwaitWithin(kPatience, "playlist", {{"items", json::Array{}}}));
            Levels now;
            const bool settled = Eventually([&] {
                now = Measure(bridge->id());
                return now.threads <= baseline->threads + 2 && now.descriptors <= baseline->descriptors + 4 &&
                       now.children == 0 && now.residentKiB <= baseline->residentKiB + 256 * 1024;
            });
            EXPECT_TRUE(settled) << "after " << actions << " actions: " << Describe(now) << "; at the start "
                                 << Describe(*baseline) << "; descriptors:" << DescribeDescriptors(bridge->id())
                                 << "; ports: http " << httpRelay->port() << ", sftp " << sftpRelay->port() << ", ftp "
                                 << ftpRelay->port() << ", " << fileBrowser->Url();
        }
        const auto quit = bridge->Quit();
        ASSERT_TRUE(quit) << quit.error().text();
        ExpectErrorsSayWhat();
        bridge.reset();
        playing = {};
        if (restart) {
            Start();
        }
    }

    void Kill() {
        bridge->Kill();
        bridge.reset();
        playing = {};
        Start();
    }

    /// What the bridge publishes whole, it has: settings, equalizer, playlists and the files that it saved.
    void ExpectStateWhole() {
        if (const auto settings = ReadFile(home / ".tovrel.json")) {
            EXPECT_TRUE(json::Parse(*settings)) << "the settings are broken: " << *settings;
        }
        if (Stat(home / ".tovrel-eq")) {
            const auto equalizer = equalizer::Load(home / ".tovrel-eq");
            EXPECT_TRUE(equalizer) << equalizer.error().text();
        }
        for (const std::string& file : playlists) {
            if (const auto text = ReadFile(file)) {
                EXPECT_TRUE(ReadPlaylistEntries(*text, path::Dir(file))) << "a broken playlist " << file;
            }
        }
        for (const auto& [file, name] : downloads) {
            if (const auto bytes = ReadFile(file)) {
                EXPECT_TRUE(*bytes == fixtures.at(name)) << "a partial or wrong download " << file;
            }
        }
        // Full downloads and clips.
        for (const std::string& folder : {home / "Downloads/Tovrel", home / "Movies/Tovrel"}) {
            for (const std::string& name : Names(folder)) {
                if (!name.starts_with('.')) {
                    EXPECT_NE(Output({{"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                       path::Join(folder, name)}}),
                              "")
                        << name;
                }
            }
        }
    }

    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            names.push_back(entry.path().filename());
        }
        return names;
    }

    /// Errors are expected under faults; a crash of a request, an empty text or a text meant for no one are not.
    void ExpectErrorsSayWhat() {
        for (const json::Value& error : bridge->All("error")) {
            EXPECT_FALSE(error["text"].Text().empty()) << json::Encode(error);
            EXPECT_NE(error["text"].Text(), "Could not process that action. Please try again") << json::Encode(error);
        }
    }

    int Pick(int count) { return std::uniform_int_distribution<int>(0, std::max(count, 1) - 1)(random); }
    template <typename T>
    T Pick(const std::vector<T>& choices) {
        return choices.at(static_cast<std::size_t>(Pick(static_cast<int>(choices.size()))));
    }

    struct Playing {
        std::string url;
        std::string name;
        std::string session;
    };

    const TempFolder media;
    const TempFolder home;
    std::map<std::string, std::string> fixtures;
    std::optional<Nginx> nginx;
    std::optional<Relay> httpRelay;
    std::optional<FileServer> sftp;
    std::optional<Relay> sftpRelay;
    std::optional<FileServer> ftp;
    std::optional<Relay> ftpRelay;
    std::optional<FileBrowserServer> fileBrowser;
    std::optional<Seeder> seeder;

    /// How long one action waits for the back end's answer. Under faults an answer may never come, and the next
    /// action goes ahead; at each quit the bridge has to answer at once.
    Duration step = kPatience;
    std::optional<BridgeClient> bridge;
    std::optional<Levels> baseline;
    std::mt19937 random;
    std::uint64_t query = 0;
    std::int64_t actions = 0;
    std::vector<std::string> entries;
    std::vector<std::string> items;
    std::set<std::string> playlists;
    std::map<std::string, std::string> downloads;
    Playing playing;
};

TEST_F(Soak, SurvivesARandomMixOfActionsAndFaults) {
    const auto seed = static_cast<std::uint32_t>(Setting("TOVREL_SOAK_SEED", std::random_device()()));
    const Duration length = std::chrono::seconds(Setting("TOVREL_SOAK_SECONDS", 45));
    const std::int64_t limit = Setting("TOVREL_SOAK_ACTIONS", std::numeric_limits<std::int64_t>::max());
    random.seed(seed);
    RecordProperty("seed", std::to_string(seed));
    std::cerr << "soak: seed " << seed << "\n";

    ASSERT_NO_FATAL_FAILURE(Start());
    // The level to come back to: a bridge that has opened, played and let go of each kind of source once.
    for (int kind = 0; kind < 6; ++kind) {
        ASSERT_NO_FATAL_FAILURE(Open(static_cast<Kind>(kind)));
        ASSERT_NO_FATAL_FAILURE(Play());
    }
    std::ignore = MakeFolders(home / "empty");
    bridge->Send("local", {{"path", home / "empty"}});
    ASSERT_TRUE(bridge->AwaitWithin(kPatience, "listing"));
    ASSERT_TRUE(Eventually([&] { return Measure(bridge->id()).children == 0; }));
    baseline = Measure(bridge->id());
    step = 3s;

    const TimePoint end = Clock::now() + length;
    for (; Clock::now() < end && actions < limit && !HasFatalFailure(); ++actions) {
        ASSERT_TRUE(bridge->Running()) << "the bridge died after action " << actions << ", seed " << seed;
        ASSERT_NO_FATAL_FAILURE(Act()) << "seed " << seed;
    }
    ASSERT_NO_FATAL_FAILURE(Quit(false)) << "seed " << seed;
    std::cerr << "soak: " << actions << " actions\n";
}

}  // namespace
}  // namespace tovrel::app
