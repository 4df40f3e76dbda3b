/*
 * Drives Connect, and the sources it returns, against FTP and SFTP servers running on this
 * computer. The ServerSource tests run once for each kind of server and connect through a relay,
 * which can count, cut or silence connections. The Connect tests start what servers they need
 * themselves, and cover the profile, the known-hosts file and the handling of FTP commands and
 * connection limits.
 */
#include "remote/Connect.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "RangeChecks.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "remote/ftp/FtpSource.h"
#include "remote/sftp/SftpSource.h"
#include "support/SmallVolume.h"
#include "support/peers/FileServer.h"
#include "support/peers/Relay.h"

namespace tovrel::remote {
namespace {

using Kind = FileServer::Kind;

// The port is given apart from the server so that a profile can lead through a relay. Trusting the
// server's own fingerprint lets a first SFTP connection add the key instead of failing with a
// TrustError.
Config ProfileOf(const FileServer& server, int port) {
    return {.protocol = server.protocol(),
            .host = "127.0.0.1",
            .port = port,
            .user = server.user(),
            .password = "secret",
            .trust = server.Fingerprint()};
}

// The members depend on their order: the server needs the folder, the relay the server's port, the
// profile the relay's port, and the source all of them. Destruction runs the other way, so the
// source goes while its server still exists.
class ServerSource : public testing::TestWithParam<Kind> {
protected:
    // Gives the path under which the server knows a file, for calls on the source; checks on the
    // disk itself go through root.
    std::string At(std::string_view name) const { return path::Join(server.folder(), name); }

    TempFolder home;
    TempFolder root;
    const std::string film = root.Write("a film é.mkv", PatternBytes(kPatternSize));
    FileServer server{GetParam(), root.path()};
    Relay relay{server.port()};
    const Config config = ProfileOf(server, relay.port());
    const std::shared_ptr<FS> source = Must(Connect({}, home / "known", config));
};

// The index follows the order of testing::Values below, so a kind added there needs its name at
// the same place here, or the array is read past its end.
std::string ServerName(const testing::TestParamInfo<Kind>& test) {
    return std::array{"OpenSsh", "Pyftpdlib", "Vsftpd"}[test.index];
}

INSTANTIATE_TEST_SUITE_P(, ServerSource, testing::Values(Kind::OpenSsh, Kind::Pyftpdlib, Kind::Vsftpd), ServerName);

TEST_P(ServerSource, ListsFoldersFirstAndLinksAsTheirTargets) {
    // In nanoseconds, exactly 18,518 days after the start of 1970, so the time survives a listing
    // that gives it only to the minute or the day.
    constexpr std::int64_t kMidnight = 1'599'955'200'000'000'000;
    Must(SetModified(film, kMidnight));
    root.Write("zoo/x.mp3", "x");
    // The target is relative, so it resolves from the link's own folder, whatever path the server
    // shows for that folder.
    ASSERT_EQ(::symlink("a film é.mkv", (root / "Link.mkv").c_str()), 0);

    const auto entries = Must(source->List({}, server.folder()));
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_TRUE(entries[0].dir && entries[0].path == At("zoo"));
    EXPECT_EQ(entries[1], (Entry{"a film é.mkv", At("a film é.mkv"), kPatternSize, kMidnight, false, true}));
    EXPECT_EQ(entries[2], (Entry{"Link.mkv", At("Link.mkv"), kPatternSize, kMidnight, false, true}));

    Must(source->Close());
    EXPECT_EQ(ErrorText(source->List({}, server.folder())), "Connection closed");
}

TEST_P(ServerSource, LetsGoOfItsConnectionsWhenClosed) {
    // Pipes come and go with every wait on a descriptor; sockets stay for as long as a connection does.
    const auto sockets = [] {
        // A target such as socket:[123] identifies the socket itself, whereas a descriptor's
        // number may be reused. A descriptor that vanishes before its link is read yields an empty
        // target and is left out.
        std::set<std::string> open;
        std::error_code error;
        for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            if (std::string target = std::filesystem::read_symlink(descriptor.path(), error);
                target.starts_with("socket:")) {
                open.insert(std::move(target));
            }
        }
        return open;
    };
    // The fixture's source may have sockets open already, so these are noted first and subtracted,
    // which leaves those that the second source opened.
    const auto before = sockets();
    const std::shared_ptr<FS> other = Must(Connect({}, home / "known", config));
    EXPECT_EQ(ReadText(*other, At("a film é.mkv"), 99, 9), PatternBytes(9, 99));
    std::set<std::string> added;
    std::ranges::set_difference(sockets(), before, std::inserter(added, added.end()));
    // Each kind holds a connection of its own once it has read: SFTP its session, FTP its control connection.
    ASSERT_FALSE(added.empty());
    // Kept, as a registered file keeps its source after the source has been closed.
    Must(other->Close());
    // The added sockets are looked for by identity, so others that open or close meanwhile do not
    // matter.
    EXPECT_TRUE(Eventually(
        [&] { return std::ranges::none_of(sockets(), [&](const auto& open) { return added.contains(open); }); }));
}

TEST_P(ServerSource, ReadsExactRanges) {
    char byte = 0;
    EXPECT_FALSE(source->ReadAt({}, At("missing"), {&byte, 1}, 3));
    ExpectExactRanges(*source, At("a film é.mkv"));
}

TEST_P(ServerSource, RenamesWithoutReplacing) {
    // An FTP server may leave names with a leading dot out of its listings, so a check for the
    // destination that relied on a plain listing would miss the second one.
    for (const char* taken : {"taken", ".hidden"}) {
        root.Write(taken, "kept");
        EXPECT_EQ(ErrorText(source->Rename({}, At("a film é.mkv"), At(taken))), "Destination already exists");
        EXPECT_EQ(root.Read(taken), "kept");
    }
    EXPECT_FALSE(source->Rename({}, At("missing"), At("new")));
    Must(source->Rename({}, At("a film é.mkv"), At("new")));
    EXPECT_EQ(root.Names(), (std::vector<std::string>{".hidden", "new", "taken"}));
}

TEST_P(ServerSource, KeepsItsConnectionAfterStreamsClosedEarly) {
    root.Write("small", "bytes");
    auto& ranges = dynamic_cast<RangeFS&>(*source);
    // A transfer still under way when its stream closes, and one that the server has finished by then.
    const struct {
        std::string path;
        std::size_t size;
        std::string content;
    } files[] = {
        {At("a film é.mkv"), 1000, PatternBytes(kPatternSize)},
        {At("small"), 2, "bytes"},
    };
    for (const auto& file : files) {
        for (std::int64_t offset = 0; offset < 3; ++offset) {
            std::string bytes(file.size, '\0');
            // The stream is a temporary and closes at the end of this statement, before its end is
            // reached: even from offset 2 of "bytes", reading "te" leaves the "s".
            Must(Must(ranges.OpenRange({}, file.path, offset))->ReadFull(bytes));
            EXPECT_EQ(bytes, file.content.substr(offset, file.size));
        }
    }
    EXPECT_EQ(ReadText(*source, At("a film é.mkv"), 99, 9), PatternBytes(9, 99));
    // One accepted connection means that closing the streams early never made the source connect
    // anew.
    EXPECT_EQ(relay.accepted(), 1);
}

TEST_P(ServerSource, RecoversFromAConnectionCutInMidRead) {
    const auto stream = Must(dynamic_cast<RangeFS&>(*source).OpenRange({}, At("a film é.mkv"), 0));
    // One byte more than the file holds, so that a read which is not cut off stops at the end of
    // the file and not at the end of the buffer.
    std::string bytes(kPatternSize + 1, '\0');
    Must(stream->ReadFull(std::span(bytes).first(1000)));
    relay.Cut();
    // FTP's data travels beside the relay, and may arrive whole.
    const auto rest = stream->ReadFull(bytes);
    EXPECT_TRUE(!rest || *rest == kPatternSize - 1000);
    // The source must replace the cut connection by itself, without a new call to Connect.
    EXPECT_EQ(ReadText(*source, At("a film é.mkv"), 99, 9), PatternBytes(9, 99));
}

TEST_P(ServerSource, GivesUpOnASilentServer) {
    // Opens the source classes directly, as they take the time limit that this test needs to be
    // short.
    const auto open = [&](Duration limit) {
        return GetParam() == Kind::OpenSsh ? SftpSource::Open({}, home / "known", config, limit)
                                           : FtpSource::Open({}, config, limit);
    };
    std::shared_ptr<FS> impatient;
    // An attempt that fails leaves the pointer null and is repeated. The relay falls silent only
    // after one has succeeded, so that List meets the silence on an open connection.
    ASSERT_TRUE(Eventually([&] { return (impatient = open(1s).value_or(nullptr)) != nullptr; }));
    relay.SetSilent(true);

    // A server that stopped answering is no deadline of the caller's, which would make a reader try once more.
    const std::string timedOut = GetParam() == Kind::OpenSsh ? "SSH connection timed out" : "FTP connection timed out";
    const auto listed = impatient->List({}, server.folder());
    EXPECT_TRUE(!listed && !listed.error().Is(ErrorKind::DeadlineExceeded)) << ErrorText(listed);
    EXPECT_EQ(ErrorText(listed), timedOut);
    EXPECT_EQ(ErrorText(open(50ms)), timedOut);
    // Here the caller's own deadline of 50 ms ends the wait, so the error is the context's and not
    // the server's timeout.
    EXPECT_EQ(ErrorText(source->Rename(CancelScope({}, 50ms).context(), At("a"), At("b"))),
              "context deadline exceeded");
}

TEST(Connect, ChecksTheProfile) {
    EXPECT_EQ(ErrorText(Connect({}, "", {.protocol = "ftp"})), "Enter a server hostname");
    EXPECT_EQ(ErrorText(Connect({}, "", {.host = "h", .port = 70000})), "Port must be between 1 and 65535");
    EXPECT_EQ(ErrorText(Connect({}, "", {.protocol = "torrent", .host = "h"})), "Choose FTP or SFTP");
}

TEST(Connect, AsksAboutAnUnknownHostKeyAndRefusesAChangedOne) {
    const TempFolder home;
    const FileServer server(Kind::OpenSsh, home.path());
    Config config = ProfileOf(server, server.port());
    // Connects by name, so that the line written to the known-hosts file can be seen to carry the
    // host as the profile spells it.
    config.host = "localhost";
    const auto connect = [&](std::string trust) {
        config.trust = std::move(trust);
        // The percent sign has to be taken literally, as the file is later read back under exactly
        // this name.
        return Connect({}, home / "known%", config);
    };

    // With an unknown key and another fingerprint trusted, the error carries the server's real
    // fingerprint for the caller to ask about, and nothing is written.
    const auto unknown = connect("SHA256:other");
    ASSERT_TRUE(!unknown && unknown.error().As<TrustError>()) << ErrorText(unknown);
    EXPECT_EQ(unknown.error().As<TrustError>()->fingerprint, server.Fingerprint());
    EXPECT_TRUE(home.Names().empty());

    Must(connect(server.Fingerprint()));
    // Without a trusted fingerprint, this succeeds only because the call before it has stored the
    // key.
    Must(connect(""));
    EXPECT_EQ(Must(Stat(home / "known%")).permissions, 0600U);
    const std::string line = home.Read("known%");
    EXPECT_TRUE(line.starts_with("[localhost]:" + std::to_string(server.port()) + " ssh-ed25519 ")) << line;
    config.password = "wrong";
    EXPECT_EQ(ErrorText(connect("")), "SSH login failed; check the username and password");

    // The first replaces the last four characters of the key and its line break, which gives a
    // different key of the same length. The second keeps the valid line and adds one that revokes
    // the same key.
    const std::pair<std::string, const char*> refusals[] = {
        {line.substr(0, line.size() - 5) + "AAAA\n", "SSH host key verification failed: the server's key has changed"},
        {line + "@revoked " + line, "SSH host key verification failed: the server's key is revoked"},
    };
    for (const auto& [knownHosts, error] : refusals) {
        home.Write("known%", knownHosts);
        // Trusting the right fingerprint must not override what the file says about the host.
        EXPECT_EQ(ErrorText(connect(server.Fingerprint())), error);
    }
}

// Leaves the known-hosts file as the only ground for accepting the server, so a successful Connect
// proves that its key is stored.
Config Untrusting(Config config) {
    config.trust.clear();
    return config;
}

// Rewrites an existing file in place, so it keeps the permissions that Connect gave it, which are
// checked at the end of the test below.
void Put(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::trunc) << text;
}

TEST(Connect, KeepsEveryTrustedHostWhenTheDiskFillsUp) {
    const TempFolder home;
    const FileServer first(Kind::OpenSsh, home.path());
    const FileServer second(Kind::OpenSsh, home.path());
    const SmallVolume volume(64 * kKiB);
    const std::string known = volume.path() + "/known";
    Must(Connect({}, known, ProfileOf(first, first.port())));
    // The next line needs a page more than the full volume has left.
    const std::string trusted = Must(ReadFile(known));
    // The padding brings the file to 4,086 bytes: with 100 bytes trusted, 100 + 1 + 3,984 + 1. The
    // ten bytes left in the page cannot hold another key's line.
    Put(known, trusted + "#" + std::string(4096 - trusted.size() - 12, ' ') + "\n");
    volume.Fill();

    EXPECT_EQ(ErrorText(Connect({}, known, ProfileOf(second, second.port()))),
              "Could not add the server's key to the SSH known-hosts file: No space left on device");
    // The failed addition must leave the first server's line whole.
    Must(Connect({}, known, Untrusting(ProfileOf(first, first.port()))));

    // A line that a full disk has cut short already.
    volume.Free();
    // The last line has no line break, so a key simply appended would become part of it and be
    // lost. The next addition has to start a line of its own, as the check for "\n[" shows.
    Put(known, trusted + "[127.0.0.1]:45023 ssh-ed25519 AAAAC");
    Must(Connect({}, known, Untrusting(ProfileOf(first, first.port()))));
    Must(Connect({}, known, ProfileOf(second, second.port())));
    Must(Connect({}, known, Untrusting(ProfileOf(second, second.port()))));
    EXPECT_TRUE(Must(ReadFile(known)).starts_with(trusted + "[127.0.0.1]:45023 ssh-ed25519 AAAAC\n["));
    EXPECT_EQ(Must(Stat(known)).permissions, 0600U);
}

TEST(Connect, AddsKeysToTheFileThatALinkNames) {
    const TempFolder home;
    const FileServer server(Kind::OpenSsh, home.path());
    home.Write("dotfiles/known_hosts", "# mine\n");
    ASSERT_EQ(::symlink("dotfiles/known_hosts", (home / "known").c_str()), 0);
    Must(Connect({}, home / "known", ProfileOf(server, server.port())));
    // Still a link: writing a new file and renaming it over this path would have replaced the link
    // and left the file it names without the key.
    EXPECT_TRUE(Must(Lstat(home / "known")).type == FileType::Link);
    EXPECT_TRUE(home.Read("dotfiles/known_hosts").starts_with("# mine\n[127.0.0.1]:"))
        << home.Read("dotfiles/known_hosts");
    Must(Connect({}, home / "known", Untrusting(ProfileOf(server, server.port()))));
}

TEST(Connect, KeepsLineBreaksOutOfFtpCommands) {
    const TempFolder root;
    root.Write("a", "kept");
    const FileServer server(Kind::Pyftpdlib, root.path());
    Config config = ProfileOf(server, server.port());
    constexpr char kRefusal[] = "FTP names and passwords cannot contain line breaks or zero bytes";
    // Sent as it stands, this path would end one command and begin another that deletes the file.
    EXPECT_EQ(ReadText(*Must(Connect({}, "", config)), "/a\r\nDELE /a", 0, 1), kRefusal);
    config.password += "\nDELE /a";
    EXPECT_EQ(ErrorText(Connect({}, "", config)), kRefusal);
    EXPECT_EQ(root.Read("a"), "kept");
}

TEST(Connect, NeverReadsTheLateReplyToAnAbandonedFtpCommand) {
    const TempFolder root;
    root.Write("a", "kept");
    const FileServer server(Kind::Pyftpdlib, root.path());
    const Relay far(server.port(), 100ms);
    const auto source = Must(Connect({}, "", ProfileOf(server, far.port())));
    // The deadline passes before a reply can come through the slow relay, so the reply is still on
    // its way when the rename is abandoned.
    EXPECT_EQ(ErrorText(source->Rename(CancelScope({}, 20ms).context(), "/a", "/b")), "context deadline exceeded");
    // If the abandoned connection were used again as it is, the late reply would be taken for the
    // answer to this listing.
    EXPECT_EQ(Must(source->List({}, "/")).at(0).name, "a");
}

TEST(Connect, LearnsAnFtpServersConnectionLimit) {
    const TempFolder root;
    const std::string file = root.Write("a", "bytes");
    // The server admits two connections, which the two open streams below keep busy.
    const FileServer server(Kind::Vsftpd, root.path(), 2);
    const auto source = Must(Connect({}, "", ProfileOf(server, server.port())));
    auto& ranges = dynamic_cast<RangeFS&>(*source);
    const auto first = Must(ranges.OpenRange({}, file, 0));
    const auto second = Must(ranges.OpenRange({}, file, 0));
    // The first refusal comes from the server. From then on the source knows the limit and waits
    // for a free connection, so the next call ends by its own deadline instead.
    EXPECT_TRUE(ErrorText(ranges.OpenRange({}, file, 0)).starts_with("421 "));
    EXPECT_EQ(ErrorText(ranges.OpenRange(CancelScope({}, 200ms).context(), file, 0)), "context deadline exceeded");

    TaskGroup waiter;
    // With both streams still open this call cannot get a connection, so Close has to end its
    // wait. If Close comes first the error is the same, so the order of the two threads does not
    // matter.
    waiter.Spawn([&] { EXPECT_EQ(ErrorText(ranges.OpenRange({}, file, 0)), "Connection closed"); });
    Must(source->Close());
}

}  // namespace
}  // namespace tovrel::remote
