// The back end through tovrel-bridge, under a seeded random mix of actions over every kind of source, while the
// servers stall, drop connections and restart, and while the bridge itself is killed. TOVREL_SOAK_SECONDS bounds the
// run (45 s by default), TOVREL_SOAK_ACTIONS ends it sooner, and TOVREL_SOAK_SEED repeats one.

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include <fmt/core.h>

#include "ProcessLevels.h"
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

/// How far a clip's length may lie from the marks: the fixtures have a key frame every second, and a clip cut at key
/// frames rather than at its marks would be off by up to that. Re-encoded from the marks, it is off by a frame or two.
constexpr double kClipTolerance = 0.25;

/// How far the resident memory of a settled bridge may rise above the level after its first opens. It varies with
/// what the allocator keeps, by a few tens of MiB under ASan.
constexpr std::int64_t kResidentGrowthKiB = 96 * 1024;

/// The file name of a published copy, with the " (n)" that keeps it from replacing another taken out again.
std::string Unnumbered(const std::string& name) {
    const std::string extension = path::Extension(name);
    std::string stem = name.substr(0, name.size() - extension.size());
    if (const auto open = stem.rfind(" (");
        open != std::string::npos && stem.ends_with(')') &&
        ParseNumber<int>(std::string_view(stem).substr(open + 2, stem.size() - open - 3))) {
        stem.resize(open);
    }
    return stem + extension;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

/// The length of a media file, or a negative number when it has none.
double Length(const std::string& file) {
    const std::string text(
        TrimSpace(Output({{"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}})));
    return ParseNumber<double>(text).value_or(-1);
}

class Soak : public testing::Test {
protected:
    enum class Kind { Local, Http, Sftp, Ftp, FtpListing, FileBrowser, Torrent };
    static constexpr int kKinds = 7;

    void SetUp() override {
        REQUIRE_LAN();
        const std::string film = Must(ReadFile(MakeVideo(media / "long film.mkv", {.seconds = 8})));
        const std::string clip = Must(ReadFile(MakeVideo(media / "short.mp4", {.seconds = 3})));
        const std::string song = Must(ReadFile(MakeAudio(media / "song.mp3", 4)));
        const std::string show = Must(ReadFile(MakeVideo(media / "show/episode.mkv", {.seconds = 4})));
        fixtures = {{"long film.mkv", film}, {"short.mp4", clip}, {"song.mp3", song}, {"episode.mkv", show}};
        videoLengths = {{"long film.mkv", 8}, {"short.mp4", 3}, {"episode.mkv", 4}};
        nginx.emplace(media.path());
        httpRelay.emplace(nginx->port());
        sftp.emplace(FileServer::Kind::OpenSsh, media.path());
        sftpRelay.emplace(sftp->port());
        ftp.emplace(FileServer::Kind::Pyftpdlib, media.path());
        ftpRelay.emplace(ftp->port(), Duration(), Relay::Protocol::Ftp);
        vsftpd.emplace(FileServer::Kind::Vsftpd, media.path());
        vsftpdRelay.emplace(vsftpd->port(), Duration(), Relay::Protocol::Ftp);
        fileBrowser.emplace(media.path());
        // File Browser's address carries its port, so the relay's port stands in for it.
        fileBrowserRelay.emplace(ParseNumber<int>(Must(http::Url::Parse(fileBrowser->Url())).Port()).value());
        seeder.emplace(media / "show");
    }

    void TearDown() override {
        // A stopped server does not end with SIGKILL alone when it has children that wait for it.
        Lift();
    }

    void Start() {
        bridge.emplace(home.path());
        downloading.clear();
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
            Open(static_cast<Kind>(Pick(kKinds)));
        } else if (roll < 34) {
            Play();
        } else if (roll < 43) {
            Seek();
        } else if (roll < 49) {
            bridge->Send("search", {{"text", Pick(std::vector<std::string>{"film", "song", "o", "episode"})},
                                    {"recursive", true},
                                    {"query", ++query}});
        } else if (roll < 54) {
            Download();
        } else if (roll < 57) {
            FullDownload();
        } else if (roll < 62) {
            Clip();
        } else if (roll < 71) {
            EditPlaylist();
        } else if (roll < 76) {
            Equalize();
        } else if (roll < 88) {
            Fault();
        } else if (roll < 94) {
            Quit();
        } else {
            Kill();
        }
    }

    void Open(Kind kind) {
        const auto server = [](const FileServer& server, const Relay& relay) {
            remote::Config profile{
                "", "", server.protocol(), "127.0.0.1", relay.port(), server.user(), "secret", server.folder()};
            profile.trust = server.Fingerprint();
            return profile;
        };
        const remote::Config fileBrowserProfile{
            .source = fmt::format("http://127.0.0.1:{}/fb/", fileBrowserRelay->port()),
            .protocol = "filebrowser",
            .user = "tester",
            .password = "secret"};
        // What the browser shows changes with the source, even when that fails to list.
        entries.clear();
        switch (kind) {
            case Kind::Local:
                bridge->Send("local", {{"path", media / Pick(std::vector<std::string>{".", "show"})}});
                break;
            case Kind::Http:
                bridge->Send("local", {{"path", fmt::format("http://127.0.0.1:{}/short.mp4", httpRelay->port())}});
                break;
            case Kind::Sftp: bridge->Send("connect", {{"config", server(*sftp, *sftpRelay)}}); break;
            case Kind::Ftp: bridge->Send("connect", {{"config", server(*ftp, *ftpRelay)}}); break;
            case Kind::FtpListing: bridge->Send("connect", {{"config", server(*vsftpd, *vsftpdRelay)}}); break;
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
        const std::string name = path::Base(target);
        const std::string destination = home / fmt::format("saved/{}-{}", ++query, name);
        std::ignore = MakeFolders(home / "saved");
        downloads[destination] = name;
        ++downloading[name];
        bridge->Send("download", {{"path", target}, {"destination", destination}});
        // A download that stops half-way keeps what it has, so only one that is known to have ended must be whole.
        if (bridge->AwaitWithin(Pick(2) == 0 ? step : 0s, "status", {{"text", "Downloaded " + name}}) &&
            downloading[name] == 1) {
            EXPECT_TRUE(ReadFile(destination).value_or("") == fixtures.at(name))
                << "a partial download " << destination;
        }
    }

    /// The playing file, copied whole into Downloads/Tovrel; or back to streaming, which abandons the copy.
    void FullDownload() {
        if (playing.session.empty()) {
            return;
        }
        const std::uint64_t request = ++query;
        bridge->Send("buffer-mode", {{"mode", Pick(4) == 0 ? 0 : 2}, {"session", playing.session}, {"query", request}});
        bridge->AwaitWithin(Pick(2) == 0 ? step : 0s, "full-download", {{"query", request}, {"state", "saved"}});
    }

    void Clip() {
        // Something has to play, and the local disk plays at once.
        if (playing.session.empty()) {
            if (entries.empty()) {
                Open(Kind::Local);
            }
            Play();
        }
        const auto length = videoLengths.find(playing.name);
        if (playing.session.empty()) {
            return;
        }
        const std::uint64_t clip = ++query;
        const double duration = length == videoLengths.end() ? 4.0 : length->second;
        const double start = Pick(static_cast<int>(duration * 10)) / 10.0;
        const double end = start + 0.2 + Pick(25) / 10.0;
        const std::string format = Pick(std::vector<std::string>{"mp4", "gif", "mkv"});
        if (format != "mkv" && length != videoLengths.end()) {
            clips[clip] = std::min(end, duration) - start;
        }
        Note(fmt::format("clip {} of {} from {} to {} as {}", clip, playing.name, start, end, format));
        bridge->Send("record-start", {{"query", clip},
                                      {"session", playing.session},
                                      {"position", start},
                                      {"duration", duration},
                                      {"format", format}});
        bridge->Send("record-stop", {{"query", clip}, {"session", playing.session}, {"position", end}});
        bridge->AwaitWithin(Pick(2) == 0 ? step : 0s, "recording", {{"query", clip}, {"state", "saved"}});
        ExpectClipsAsAsked();
    }

    /// Each clip saved since the last look spans what was marked.
    void ExpectClipsAsAsked() {
        for (const json::Value& saved : bridge->All("recording")) {
            const auto clip = clips.find(static_cast<std::uint64_t>(saved["query"].Number()));
            const std::string& state = saved["state"].Text();
            if (clip == clips.end() || state == "started" || state == "saving") {
                continue;
            }
            if (state != "saved") {
                Note("no clip: " + json::Encode(saved));
                clips.erase(clip);
                continue;
            }
            EXPECT_NEAR(Length(saved["path"].Text()), clip->second, kClipTolerance) << json::Encode(saved);
            clips.erase(clip);
            ++tally["clips measured"];
        }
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
            SavePlaylist();
        }
        if (const auto playlist = bridge->AwaitWithin(2s, "playlist")) {
            items.clear();
            for (const json::Value& item : (*playlist)["items"].Elements()) {
                items.push_back(item["id"].Text());
            }
        }
    }

    void SavePlaylist() {
        const std::string file = home / fmt::format("lists/{}.m3u8", Pick(3));
        std::ignore = MakeFolders(home / "lists");
        playlists.insert(file);
        bridge->Send("playlist-save", {{"path", file}});
    }

    /// Changes the equalizer, which saves itself, or saves it as a preset over one of a few names.
    void Equalize() {
        if (Pick(3) > 0) {
            bridge->Send("equalizer-set", {{"query", ++query}, {"equalizer", SomeEqualizer()}});
            return;
        }
        const std::string file = home / fmt::format("presets/{}.tovrel-eq", Pick(3));
        std::ignore = MakeFolders(home / "presets");
        presets.insert(file);
        bridge->Send("equalizer-save", {{"query", ++query}, {"path", file}});
    }

    json::Value SomeEqualizer() {
        json::Array points;
        for (int left = Pick(4); left > 0; --left) {
            points.push_back(json::Object{
                {"kind", "bell"}, {"frequency", 100.0 * (1 + Pick(50))}, {"gain", Pick(12) - 6.0}, {"q", 1.0}});
        }
        return json::Object{{"enabled", Pick(2) == 1}, {"preamp", -1.0 * Pick(6)}, {"points", std::move(points)}};
    }

    std::vector<Relay*> Relays() { return {&*httpRelay, &*sftpRelay, &*ftpRelay, &*vsftpdRelay, &*fileBrowserRelay}; }

    /// Stalls a network or a server, cuts connections or restarts a server, or ends every stall.
    void Fault() {
        switch (Pick(6)) {
            case 0: Pick(Relays())->SetSilent(true); break;
            case 1: Pick(Relays())->Cut(); break;
            case 2:
                nginx->Stop();
                nginx->Start();
                break;
            case 3:
                seeder->Stop();
                seeder->Start();
                break;
            case 4: {
                // The connections stay open and the kernel still accepts new ones, but nothing answers.
                FileServer* server = Pick(std::vector<FileServer*>{&*sftp, &*ftp, &*vsftpd});
                server->Signal(SIGSTOP);
                stopped.insert(server);
                ++tally["servers stopped"];
                break;
            }
            default: Lift();
        }
    }

    void Lift() {
        for (Relay* relay : Relays()) {
            relay->SetSilent(false);
        }
        for (FileServer* server : std::exchange(stopped, {})) {
            server->Signal(SIGCONT);
        }
    }

    /// Ends the bridge as the interface does, once it has settled: it must exit in time, and what it held in between
    /// must have come back to the level of a fresh start.
    void Quit(bool restart = true) {
        Lift();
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
                       now.children == 0 && now.residentKiB <= baseline->residentKiB + kResidentGrowthKiB;
            });
            Note("settled: " + Describe(now));
            EXPECT_TRUE(settled) << "after " << actions << " actions: " << Describe(now) << "; at the start "
                                 << Describe(*baseline) << "; descriptors:" << DescribeDescriptors(bridge->id())
                                 << "; ports: http " << httpRelay->port() << ", sftp " << sftpRelay->port() << ", ftp "
                                 << ftpRelay->port() << " and " << vsftpdRelay->port() << ", File Browser "
                                 << fileBrowserRelay->port();
        }
        const auto quit = bridge->Quit();
        ASSERT_TRUE(quit) << quit.error().text();
        End();
        if (restart) {
            Start();
        }
    }

    /// Kills the bridge between actions, or while it has just begun to write or is writing.
    void Kill() {
        const int moment = Pick(3);
        if (moment > 0) {
            bridge->Send("equalizer-set", {{"query", ++query}, {"equalizer", SomeEqualizer()}});
            SavePlaylist();
            FullDownload();
            Download();
        }
        if (moment == 2) {
            bridge->AwaitWithin(1s, "playlist");
        }
        bridge->Kill();
        ++tally["kills"];
        End();
        Start();
    }

    void End() {
        ExpectErrorsSayWhat();
        ExpectClipsAsAsked();
        clips.clear();
        bridge.reset();
        playing = {};
        // A new start shows no folder yet, so the interface would offer nothing to play.
        entries.clear();
    }

    /// What the bridge publishes whole, it has: settings, equalizer, presets, playlists, and the files that it saved.
    void ExpectStateWhole() {
        if (const auto settings = ReadFile(home / ".tovrel.json")) {
            EXPECT_TRUE(json::Parse(*settings)) << "the settings are broken: " << *settings;
        }
        std::set<std::string> equalizers = presets;
        if (Stat(home / ".tovrel-eq")) {
            equalizers.insert(home / ".tovrel-eq");
        }
        for (const std::string& file : equalizers) {
            if (Stat(file)) {
                const auto equalizer = equalizer::Load(file);
                EXPECT_TRUE(equalizer) << file << ": " << equalizer.error().text();
            }
        }
        for (const std::string& file : playlists) {
            if (const auto text = ReadFile(file)) {
                EXPECT_TRUE(ReadPlaylistEntries(*text, path::Dir(file))) << "a broken playlist " << file;
            }
        }
        // Listings kept for the next start.
        const std::string data = home / "Tovrel";
        for (const std::string& name : Names(data)) {
            if (name.starts_with("directory-")) {
                EXPECT_TRUE(json::Parse(ReadFile(path::Join(data, name)).value_or(""))) << "a broken listing " << name;
            }
        }
        // Pictures kept for the next start: a JPEG cut short lacks its end marker.
        for (const char* cache : {"thumbnails", "seeks"}) {
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(path::Join(data, cache), error)) {
                const std::string name = entry.path().filename();
                if (entry.is_regular_file() && name.ends_with(".jpg") && !name.starts_with('.')) {
                    const std::string picture = ReadFile(entry.path()).value_or("");
                    EXPECT_TRUE(picture.starts_with("\xFF\xD8") && picture.ends_with("\xFF\xD9"))
                        << "a partial picture " << entry.path();
                }
            }
        }
        // A download to a chosen name may end half-way, but it holds no byte that is not the file's.
        for (const auto& [file, name] : downloads) {
            if (const auto bytes = ReadFile(file)) {
                EXPECT_TRUE(fixtures.at(name).starts_with(*bytes)) << "wrong bytes in the download " << file;
            }
        }
        const std::string saved = home / "Downloads/Tovrel";
        for (const std::string& name : Names(saved)) {
            if (!name.starts_with('.')) {
                ++tally["looks at a full download"];
                const auto fixture = fixtures.find(Unnumbered(name));
                EXPECT_TRUE(fixture != fixtures.end() && ReadFile(path::Join(saved, name)) == fixture->second)
                    << "a partial or wrong full download " << name;
            }
        }
        // Clips, of network sources and beside local files. One that has not changed since it was looked at is not
        // probed again, or each start would take longer than the one before.
        for (const std::string& folder : {home / "Movies/Tovrel", media.path(), media / "show"}) {
            for (const std::string& name : Names(folder)) {
                const std::string clip = path::Join(folder, name);
                const auto info = Stat(clip);
                if (name.starts_with("Tovrel ") && info &&
                    std::exchange(clipsLookedAt[clip], {info->size, info->modified}) !=
                        std::pair(info->size, info->modified)) {
                    EXPECT_GT(Length(clip), 0) << name;
                }
            }
        }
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
    /// Seconds, of the fixtures with video.
    std::map<std::string, double> videoLengths;
    std::optional<Nginx> nginx;
    std::optional<Relay> httpRelay;
    std::optional<FileServer> sftp;
    std::optional<Relay> sftpRelay;
    std::optional<FileServer> ftp;
    std::optional<Relay> ftpRelay;
    std::optional<FileServer> vsftpd;
    std::optional<Relay> vsftpdRelay;
    std::optional<FileBrowserServer> fileBrowser;
    std::optional<Relay> fileBrowserRelay;
    std::optional<Seeder> seeder;
    std::set<FileServer*> stopped;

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
    std::set<std::string> presets;
    /// Destination, and the fixture's name.
    std::map<std::string, std::string> downloads;
    /// How many downloads of each name the running bridge was asked for.
    std::map<std::string, int> downloading;
    /// How often the rarer things happened, for the record of a run.
    std::map<std::string, int> tally;
    /// The length that each clip was asked for, by its query, until it has been looked at.
    std::map<std::uint64_t, double> clips;
    /// The size and modification time of each clip on disk when it was last found whole.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> clipsLookedAt;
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
    for (int kind = 0; kind < kKinds; ++kind) {
        ASSERT_NO_FATAL_FAILURE(Open(static_cast<Kind>(kind)));
        ASSERT_NO_FATAL_FAILURE(Play());
    }
    std::ignore = MakeFolders(home / "empty");
    bridge->Send("local", {{"path", home / "empty"}});
    ASSERT_TRUE(bridge->AwaitWithin(kPatience, "listing"));
    ASSERT_TRUE(Eventually([&] { return Measure(bridge->id()).children == 0; }));
    baseline = Measure(bridge->id());
    Note("baseline: " + Describe(*baseline));
    step = 3s;

    const TimePoint end = Clock::now() + length;
    for (; Clock::now() < end && actions < limit && !HasFatalFailure(); ++actions) {
        ASSERT_TRUE(bridge->Running()) << "the bridge died after action " << actions << ", seed " << seed;
        ASSERT_NO_FATAL_FAILURE(Act()) << "seed " << seed;
    }
    ASSERT_NO_FATAL_FAILURE(Quit(false)) << "seed " << seed;
    std::string counts;
    for (const auto& [what, count] : tally) {
        counts += fmt::format(", {} {}", count, what);
    }
    std::cerr << "soak: " << actions << " actions" << counts << "\n";
}

/// Whatever waits on a stalled peer ends when the bridge quits: a quit takes no longer than when all is well.
TEST_F(Soak, QuitsAtOnceWhileItsPeersStall) {
    random.seed(1);
    step = 3s;
    struct Stall {
        Kind kind;
        std::function<void()> begin;
        std::string what;
    };
    const auto silence = [](Relay& relay) { return [&relay] { relay.SetSilent(true); }; };
    const auto stop = [this](FileServer& server) {
        return [this, &server] {
            server.Signal(SIGSTOP);
            stopped.insert(&server);
        };
    };
    const std::vector<Stall> stalls = {
        {Kind::Http, silence(*httpRelay), "HTTP, network silent"},
        {Kind::Sftp, silence(*sftpRelay), "SFTP, network silent"},
        {Kind::Sftp, stop(*sftp), "SFTP, server stopped"},
        {Kind::Ftp, silence(*ftpRelay), "FTP, network silent"},
        {Kind::Ftp, stop(*ftp), "FTP, server stopped"},
        {Kind::FtpListing, silence(*vsftpdRelay), "FTP with a Unix listing, network silent"},
        {Kind::FtpListing, stop(*vsftpd), "FTP with a Unix listing, server stopped"},
        {Kind::FileBrowser, silence(*fileBrowserRelay), "File Browser, network silent"},
        {Kind::Torrent, [this] { seeder->Stop(); }, "torrent, seeder gone"},
    };
    for (const Stall& stall : stalls) {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(Open(stall.kind));
        ASSERT_NO_FATAL_FAILURE(Play());
        ASSERT_FALSE(playing.url.empty()) << stall.what;
        stall.begin();
        // A read of the playing file, a download, a full download, a search and another play, all held up.
        std::jthread reader([url = http::Url::Parse(playing.url)] {
            const CancelScope limit({}, kPatience);
            auto response =
                http::Client().Send(limit.context(), {.url = *url, .headers = {{"Range", "bytes=100000-"}}});
            std::string buffer(1 << 16, '\0');
            while (response && response->Read(buffer).value_or(0) > 0) {
            }
        });
        Download();
        FullDownload();
        bridge->Send("search", {{"text", "o"}, {"recursive", true}, {"query", ++query}});
        if (!entries.empty()) {
            bridge->Send("play", {{"path", entries.back()}});
        }
        std::this_thread::sleep_for(1s);
        const TimePoint quitting = Clock::now();
        const auto quit = bridge->Quit();
        EXPECT_TRUE(quit) << stall.what << ": " << quit.error().text();
        // Under a sanitizer the exit alone may take a second.
        EXPECT_LT(Clock::now() - quitting, 10s) << stall.what;
        reader.join();
        End();
        Lift();
        if (stall.kind == Kind::Torrent) {
            seeder->Start();
        }
    }
}

}  // namespace
}  // namespace tovrel::app
