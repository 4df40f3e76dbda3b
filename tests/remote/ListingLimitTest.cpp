#include <string>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/TaskGroup.h"
#include "base/Text.h"
#include "remote/Connect.h"
#include "remote/Server.h"
#include "remote/ftp/FtpSource.h"
#include "support/BuildTree.h"
#include "support/Test.h"
#include "support/peers/FileServer.h"
#include "support/peers/Peer.h"

namespace tovrel::remote {
namespace {

/// Far below what an unbounded listing takes within seconds, far above a listing at the bound.
constexpr std::int64_t kMemoryLimit = 768 * kMiB;

std::int64_t ResidentBytes() {
    const std::string status = ReadFile("/proc/self/status").value_or("");
    const auto line = Cut(status, "VmRSS:");
    return line ? ParseNumber<std::int64_t>(Fields(line->second).at(0)).value_or(0) * kKiB : 0;
}

/// A context that ends once the process holds more than `kMemoryLimit`, so that a listing without a bound fails the
/// test long before it could hurt the machine.
class MemoryGuard {
public:
    MemoryGuard() {
        watch_.Spawn([this] {
            while (watch_.context().Sleep(20ms)) {
                if (ResidentBytes() > kMemoryLimit) {
                    exceeded_ = true;
                    scope_.Cancel();
                }
            }
        });
    }

    const Context& context() const { return scope_.context(); }
    bool exceeded() const { return exceeded_; }

private:
    CancelScope scope_;
    std::atomic<bool> exceeded_ = false;
    TaskGroup watch_;
};

/// An FTP server whose folders list `count` short names at once, or without end, one a second, when `count` is 0.
class ListingFtp {
public:
    explicit ListingFtp(std::size_t count)
        : peer_({{"/usr/bin/python3", SourcePath("tests/support/peers/listing_ftp.py"), std::to_string(port_),
                  std::to_string(count)}}) {
        peer_.AwaitPort(port_);
    }

    Config profile() const {
        return {.protocol = "ftp", .host = "127.0.0.1", .port = port_, .user = "tester", .password = "secret"};
    }

private:
    const int port_ = FreePort();
    Peer peer_;
};

TEST(ListingLimits, EndAnEndlessSftpListing) {
    const TempFolder home;
    const FileServer server(FileServer::Kind::EndlessSftp, home.path());
    const Config config = {.protocol = "sftp",
                           .host = "127.0.0.1",
                           .port = server.port(),
                           .user = server.user(),
                           .password = "secret",
                           .trust = server.Fingerprint()};
    const MemoryGuard guard;
    const auto source = Must(Connect(guard.context(), home / "known", config));
    EXPECT_EQ(ErrorText(source->List(guard.context(), "/")),
              "This SFTP folder listing exceeds the 100,000-entry limit");
    EXPECT_FALSE(guard.exceeded());
}

TEST(ListingLimits, CountFtpEntriesAsWellAsBytes) {
    const struct {
        std::size_t count;
        const char* error;
    } cases[] = {{kListingEntryLimit, nullptr},
                 {kListingEntryLimit + 1, "This FTP folder listing exceeds the 100,000-entry limit"}};
    for (const auto& [count, error] : cases) {
        const ListingFtp server(count);
        const MemoryGuard guard;
        const auto source = Must(Connect(guard.context(), "", server.profile()));
        const auto listed = source->List(guard.context(), "/");
        EXPECT_EQ(ErrorText(listed), error ? error : "(no error)");
        EXPECT_EQ(listed ? listed->size() : 0, error ? 0 : count);
        EXPECT_FALSE(guard.exceeded());
    }
}

TEST(ListingLimits, GiveUpOnAnFtpListingThatTrickles) {
    const ListingFtp server(0);
    const auto source = Must(FtpSource::Open({}, server.profile(), 1500ms));
    EXPECT_EQ(ErrorText(source->List({}, "/")), "FTP connection timed out");
}

}  // namespace
}  // namespace tovrel::remote
