#include "remote/sftp/KnownHosts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/core.h>
#include <libssh/libssh.h>

#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/OpenFile.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "http/Url.h"
#include "remote/TrustError.h"

// libssh's own check accepts revoked keys and takes a damaged file for an unknown host, so it only matches names here.
namespace tovrel::remote {

namespace {

constexpr int kDefaultPort = 22;

enum class Standing { Unknown, Known, Changed, Revoked };

bool NamesHost(const std::string& line, const std::string& host) {
    ssh_knownhosts_entry* entry = nullptr;
    const int match = ssh_known_hosts_parse_line(host.c_str(), line.c_str(), &entry);
    ssh_knownhosts_entry_free(entry);
    // An error means that the name matched and the key is of a kind that libssh cannot read.
    return match != SSH_AGAIN;
}

Result<Standing> StandingOf(std::string_view knownHosts, const std::string& host, const HostKey& key) {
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
            return Fail(fmt::format("malformed line {} in the SSH known-hosts file", number));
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

Result<void> Append(const std::string& path, std::string_view text) {
    TRY_ASSIGN(OpenFile file, OpenFile::Open(path, O_WRONLY | O_APPEND | O_CREAT));
    if (::fchmod(file.descriptor(), kOwnerOnlyFile) != 0) {
        return Fail(Error::System(errno, "chmod", path));
    }
    TRY(file.Write(text));
    return file.Close();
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
    TRY_ASSIGN(const Standing standing, StandingOf(knownHosts, host, key));
    switch (standing) {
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
    const char* lineBreak = knownHosts.empty() || knownHosts.ends_with('\n') ? "" : "\n";
    return Append(knownHostsPath, fmt::format("{}{} {} {}\n", lineBreak, host, key.algorithm, key.base64));
}

}  // namespace tovrel::remote
