#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/fwd.hpp>

#include "base/Clock.h"
#include "base/Result.h"
#include "support/peers/Nginx.h"

namespace tovrel::inline support {

enum class TorrentVersion { V1, V2, Hybrid };
enum class Transport { Both, TcpOnly, UtpOnly };

struct SeederOptions {
    TorrentVersion version = TorrentVersion::V1;
    Transport transport = Transport::Both;
    int pieceSize = 64 * 1024;
    /// Bytes per second; 0 for no limit.
    int uploadLimit = 0;
};

/// Makes a torrent of a file or a folder and seeds it on loopback, with a tracker that names the seeder. The seeder
/// itself stays on this machine, but a client looks for the DHT: a test that opens a torrent needs `REQUIRE_LAN()`.
class Seeder {
public:
    explicit Seeder(std::string content, const SeederOptions& options = {});
    ~Seeder();

    int port() const { return port_; }
    /// The path of the .torrent file, which leads to the seeder through the tracker.
    std::string TorrentFile() const { return folder_ / "content.torrent"; }
    /// A link that names the seeder directly.
    std::string Magnet() const;
    /// A link with nothing but the hashes.
    std::string BareMagnet() const;
    /// The bytes of content sent since the last start.
    std::int64_t Uploaded() const;
    /// How many connections with peers have ended since the last start.
    int Disconnections();
    /// The ports on which clients told the tracker that other peers may call them, in the order of their calls.
    std::vector<int> AnnouncedPorts() const;

    /// Ends the seeding; `Start` brings it back on the same port.
    void Stop();
    void Start();

private:
    Result<void> TryStart();
    Result<void> AwaitListening();

    const std::string content_;
    const SeederOptions options_;
    int port_ = FreePort();
    TempFolder folder_;
    Nginx tracker_{folder_.path()};
    std::shared_ptr<const lt::torrent_info> info_;
    std::unique_ptr<lt::session> session_;
    int disconnections_ = 0;
};

/// Downloads a whole torrent into a folder with the engine as it comes, as a yardstick. Returns how long it took.
Duration DownloadPlainly(const Seeder& seeder, const std::string& folder);

}  // namespace tovrel::inline support
