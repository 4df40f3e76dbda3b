/*
 * Opens torrents from links and from .torrent files that are mostly written by hand as bencoded
 * text, and checks what comes back before any film data is needed. Bad targets have to fail with a
 * known error and leave the home folder empty. A link without metadata keeps Open waiting until
 * its context ends, the manager closes, or a file of the same torrent supplies the metadata. The
 * last test needs no manager and checks which saved peer addresses are read back.
 */
#include <future>

#include <fmt/core.h>

#include "base/LocalTime.h"
#include "swarm/TorrentFixture.h"

namespace tovrel::swarm {
namespace {

using Opening = TorrentFixture;
using Path = std::vector<std::string>;

// Forty hex digits make a well-formed hash, so Open accepts the link and waits; forty zeros are
// refused below.
const std::string kUnseeded = "magnet:?xt=urn:btih:" + std::string(40, 'a');

std::string Bencoded(const std::string& text) {
    return fmt::format("{}:{}", text.size(), text);
}

/// A torrent of files that are one byte long each.
std::string TorrentOf(const std::vector<Path>& paths) {
    // For {{"a"}} this becomes d6:lengthi1e4:pathl1:aee: the first closing e ends the path, the
    // second the file.
    std::string files;
    for (const Path& path : paths) {
        files += "d6:lengthi1e4:pathl";
        for (const std::string& element : path) {
            files += Bencoded(element);
        }
        files += "ee";
    }
    // The fill in {:x<20} turns the empty argument into twenty x's, the length of one SHA-1 hash.
    // One is enough while the files, at a byte each, fit in a single piece of 16384 bytes. It
    // matches no real content, so such a torrent can be opened but not downloaded.
    return fmt::format("d4:infod5:filesl{}e4:name1:t12:piece lengthi16384e6:pieces20:{:x<20}ee", files, "");
}

TEST_F(Opening, RefusesBadTargetsAndWritesNothing) {
    int count = 0;
    const auto file = [&](const std::string& bytes) {
        return content_.Write(fmt::format("{}.torrent", ++count), bytes);
    };
    // Each error is only the start of the expected text. In the 32 MiB case substr(1) drops the
    // torrent's own d, so that its entries follow the long string in one well-formed dictionary.
    // In the last case a slash inside an element makes a/b collide with a, b.
    const struct {
        std::string target;
        std::string error;
    } cases[] = {
        {"magnet:?xt=urn:btih:123", "Invalid magnet link: "},
        {"magnet:?dn=film", "Magnet link has no valid torrent hash"},
        {"magnet:?xt=urn:btih:" + std::string(40, '0'), "Magnet link has no valid torrent hash"},
        {content_ / "absent.torrent", "open " + content_ / "absent.torrent"},
        {file(""), "Invalid .torrent file: "},
        {file("<html>"), "Invalid .torrent file: "},
        {file("d4:infod4:name1:tee"), "Invalid .torrent file: "},
        {file("d1:a" + Bencoded(std::string(32 * kMiB, 'x')) + TorrentOf({{"a"}}).substr(1)),
         "Invalid .torrent file: "},
        {file(TorrentOf({{"..", "x"}})), "Unsafe torrent file path"},
        {file(TorrentOf({{"a/../../x"}})), "Unsafe torrent file path"},
        {file(TorrentOf({{"a", "", "b"}})), "Unsafe torrent file path"},
        {file("d4:infod9:file treed2:..d1:xd0:d6:lengthi1eeeee12:meta versioni2eee"), "Unsafe torrent file path"},
        {file("d4:infod6:lengthi1e4:name4:../xee"), "Unsafe torrent file path"},
        {file(TorrentOf({{"/x"}})), "Unsupported torrent file path"},
        {file(TorrentOf({{"a\\b"}})), "Unsupported torrent file path"},
        {file(TorrentOf({Path{}})), "Unsupported torrent file path"},
        {file(TorrentOf({{"a", "b"}, {"a/b"}})), "Duplicate torrent file path"},
    };
    for (const auto& [target, error] : cases) {
        EXPECT_EQ(ErrorText(manager_->Open(context(), target)).substr(0, error.size()), error) << target;
    }
    // The cases' own files lie in content_, so anything here would have come from a refused Open.
    EXPECT_TRUE(home_.Names().empty());
}

TEST_F(Opening, AnswersForPathsAndOffsetsWithoutAPeer) {
    // The name a is both a file and a folder here; the root lists it once, as the folder.
    const auto source = Open(content_.Write("t.torrent", TorrentOf({{"a"}, {"a", "b.mkv"}})));
    const auto root = Must(source->List(context(), "/"));
    ASSERT_EQ(root.size(), 1u);
    EXPECT_TRUE(root[0].dir);

    char byte;
    EXPECT_TRUE(source->List(context(), "/b").error().Is(ErrorKind::NotExist));
    EXPECT_TRUE(source->OpenRange(context(), "/b.mkv", 0).error().Is(ErrorKind::NotExist));
    // Offset 1 is the end of the one-byte file and reads nothing; 2 and -1 lie outside it and are
    // errors.
    EXPECT_EQ(Must(source->ReadAt(context(), "/a/b.mkv", {&byte, 1}, 1)), 0u);
    EXPECT_EQ(ErrorText(source->OpenRange(context(), "/a/b.mkv", 2)), "Invalid torrent offset");
    EXPECT_EQ(ErrorText(source->OpenRange(context(), "/a/b.mkv", -1)), "Invalid torrent offset");
    EXPECT_FALSE(source->Rename(context(), "/a", "/c"));
}

TEST_F(Opening, WaitForMetadataEndsWithItsContextOrTheManager) {
    // A peer that is known but never answers.
    const std::string link = fmt::format("{}&x.pe=127.0.0.1:{}", kUnseeded, FreePort());
    const CancelScope brief(context(), 2500ms);
    std::vector<Status> reports;
    const auto opened = manager_->Open(brief.context(), link, [&](const Status& status) { reports.push_back(status); });
    EXPECT_TRUE(opened.error().Is(ErrorKind::DeadlineExceeded));
    EXPECT_EQ(opened.error().text(), "no peer sent the torrent's metadata (1 found, 0 connected)");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().found, 1);
    EXPECT_EQ(reports.back().peers, 0);

    auto waiting = std::async([&] { return manager_->Open(context(), kUnseeded); });
    // Also fails if std::async deferred the call, as wait_for would then give deferred.
    ASSERT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    // Nothing else would end the wait soon, since context() has no short limit like that of brief.
    manager_->Close();
    EXPECT_EQ(ErrorText(waiting.get()), "Torrent client closed");
    EXPECT_EQ(ErrorText(manager_->Open(context(), kUnseeded)), "Torrent client closed");
}

TEST_F(Opening, AFileGivesAWaitingLinkItsMetadata) {
    Seeder seeder(content_.Write("film.mkv", PatternBytes(1000)));
    auto waiting = std::async([&] { return Open(seeder.BareMagnet()); });
    ASSERT_EQ(waiting.wait_for(100ms), std::future_status::timeout);

    const auto source = Open(seeder.TorrentFile());
    // Reads through the source that came from the link, not the one opened from the file.
    EXPECT_TRUE(Reads(*waiting.get(), "/film.mkv", 0, 1000));
}

TEST(PeersFile, TakesOnlyFreshAndValidAddresses) {
    const TempFolder folder;
    // Spaces after the JSON leave the record valid, so padding tests the size of the file alone.
    const auto read = [&](std::chrono::nanoseconds age, const json::Value& addresses, std::size_t padding = 0) {
        const json::Object record{{"updated", LocalTimestamp(UnixNanoseconds() - age.count())},
                                  {"addresses", addresses}};
        return ReadPeersFile(folder.Write("peers.json", json::Encode(record) + std::string(padding, ' ')));
    };
    const std::vector<std::string> valid{"10.0.0.1:6881", "[2001:db8::1]:51413"};
    // Dropped are port 0, a host name, IPv6 without brackets and an address without a port; the
    // rest keep their order.
    const json::Array mixed{"10.0.0.1:0", valid[0], "example.org:80", "::1:80", "10.0.0.1", valid[1]};

    EXPECT_EQ(read(std::chrono::days(6), mixed), valid);
    EXPECT_TRUE(read(std::chrono::days(8), valid).empty());
    EXPECT_TRUE(read(0s, valid, 40'000).empty());
    EXPECT_TRUE(read(0s, valid[0]).empty());
    // The list is cut at 32, and equal addresses are not merged.
    EXPECT_EQ(read(0s, std::vector(50, valid[0])).size(), 32u);
}

}  // namespace
}  // namespace tovrel::swarm
