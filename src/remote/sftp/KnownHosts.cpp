#include "remote/sftp/KnownHosts.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include <fmt/core.h>
#include <libssh/libssh.h>

#include "base/AtomicFile.h"
#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Log.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "http/Url.h"
#include "remote/TrustError.h"

// libssh's own check accepts revoked keys and takes a damaged file for an unknown host, so it only matches names here.
namespace tovrel::remote {

namespace {

constexpr int kDefaultPort = 22;

enum class Standing { Unknown, Known, Changed, Revoked };

/// Every addition reads and replaces the whole file, so two at once would lose one.
std::mutex additions;
std::once_flag damageReported;

bool NamesHost(const std::string& line, const std::string& host) {
    ssh_knownhosts_entry* entry = nullptr;
    const int match = ssh_known_hosts_parse_line(host.c_str(), line.c_str(), &entry);
    ssh_knownhosts_entry_free(entry);
    // An error means that the name matched and the key is of a kind that libssh cannot read.
    return match != SSH_AGAIN;
}

/// A line that cannot be read, such as one cut short by a full disk, says nothing of any host: it must not make the
/// others untrusted.
Standing StandingOf(std::string_view knownHosts, const std::string& host, const HostKey& key) {
    Standing standing = Standing::Unknown;
    int number = 0;
    for (const std::string_view line : Split(knownHosts, "\n")) {
        ++number;
        auto fields = Fields(line);
        if (fields.empty() || fields[0].starts_with('#')) {
            continue;
        }
        const std::string_view marker = fields[0] == "@revoked" || fields[0] == "@cert-authority" ? fields[0] : "";
        fields.erase(fields.begin(), fields.begin() + (marker.empty() ? 0 : 1));
        if (fields.size() < 3 || !DecodeBase64(fields[2])) {
            std::call_once(damageReported,
                           [number] { Log("Skipping malformed line {} in the SSH known-hosts file", number); });
            continue;
        }
        const bool sameKey = fields[2] == key.base64;
        if (marker == "@revoked" && sameKey) {
            return Standing::Revoked;
        }
        if (marker.empty() && standing != Standing::Known && NamesHost(JoinTexts(fields, " "), host)) {
            standing = sameKey ? Standing::Known : Standing::Changed;
        }
    }
    return standing;
}

/// The file itself when the path is a link, so that a known-hosts file that the user keeps elsewhere stays there.
std::string Target(const std::string& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target.string();
}

/// Written whole beside the file and then put in its place, owner-only: a disk that fills up on the way leaves the old
/// file as it was.
Result<void> Add(const std::string& path, std::string_view line) {
    const std::lock_guard lock(additions);
    const std::string target = Target(path);
    const auto file = ReadFile(target);
    if (!file && !file.error().Is(ErrorKind::NotExist)) {
        return Fail(file.error());
    }
    std::string knownHosts = file.value_or("");
    if (!knownHosts.empty() && !knownHosts.ends_with('\n')) {
        knownHosts += '\n';
    }
    const auto written =
        WriteFileAtomically(target, knownHosts.append(line), Durability::Synced, ".tovrel-known-hosts-");
    if (!written) {
        // The cause names a temporary file that nobody knows of.
        const int code = written.error().SystemCode();
        const std::string reason = code ? std::generic_category().message(code) : written.error().text();
        return Fail(Error("Could not add the server's key to the SSH known-hosts file: " + reason, written.error()));
    }
    return {};
}

}  // namespace

std::string HostKey::Fingerprint() const {
    Sha256 hash;
    hash.Update(DecodeBase64(base64).value_or(""));
    return fmt::format("SHA256:{}", Trim(EncodeBase64(hash.Finish()), "="));
}

Result<void> CheckHostKey(const std::string& knownHostsPath, const Config& config, const HostKey& key) {
    const auto file = ReadFile(knownHostsPath);
    if (!file && !file.error().Is(ErrorKind::NotExist)) {
        return Fail(file.error());
    }
    const std::string knownHosts = file.value_or("");
    const std::string name = ToLower(config.host);
    const std::string host = config.port == kDefaultPort ? name : fmt::format("[{}]:{}", name, config.port);
    switch (StandingOf(knownHosts, host, key)) {
        case Standing::Known: return {};
        case Standing::Changed: return Fail("SSH host key verification failed: the server's key has changed");
        case Standing::Revoked: return Fail("SSH host key verification failed: the server's key is revoked");
        case Standing::Unknown: break;
    }

    const TrustError question{http::JoinHostPort(config.host, config.port), key.Fingerprint()};
    if (config.trust != question.fingerprint) {
        return Fail(
            Error::WithDetail("Confirm the SSH host key for " + question.host + ": " + question.fingerprint, question));
    }
    return Add(knownHostsPath, fmt::format("{} {} {}\n", host, key.algorithm, key.base64));
}

}  // namespace tovrel::remote
