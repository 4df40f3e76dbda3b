/*
 * Sets up a complete release environment in a temporary folder: a signing key, a local TLS server,
 * and sealed bundles made from test programs. Publish turns the built bundle into a release below
 * the server's root, from where the app under test fetches it. The remaining methods look at the
 * outcome on disk and in /proc.
 */
#include "ReleaseFixture.h"

#include <filesystem>

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/BuildTree.h"
#include "support/Run.h"
#include "update/Bundle.h"
#include "update/Seal.h"
#include "update/Workspace.h"

namespace tovrel::update {

namespace {

// The hops form a chain, so /hop5 takes five redirects to reach the envelope and /hop1 takes one.
// The throttle file is looked for on each request, so a test can slow the server down without
// restarting it.
constexpr char kDirectives[] = R"(
    location = /hop1 { return 302 /updates/stable.qup; }
    location = /hop2 { return 301 /hop1; }
    location = /hop3 { return 307 /hop2; }
    location = /hop4 { return 308 /hop3; }
    location = /hop5 { return 302 /hop4; }
    location = /other-host { return 302 https://localhost:$server_port/updates/stable.qup; }
    location = /plain { return 302 http://$http_host/updates/stable.qup; }
    location = /query { return 302 /updates/stable.qup?a=b; }
    location = /busy { return 503; }
    location = /downloads/chunked.zip { ssi on; ssi_types *; }
    location = /downloads/slow.zip { limit_rate 1k; limit_rate_after 64k; }
    if (-f $document_root/throttle) { set $limit_rate 16k; }
)";

}  // namespace

ReleaseFixture::ReleaseFixture() : ReleaseFixture(Programs()) {}

// Members are made in the order of their declaration, and that order matters: the key needs the
// folder, and the bundles need the programs, the key and the server's address. The variable is set
// after that, and processes started by the tests inherit it, so that they accept the server's
// certificate.
ReleaseFixture::ReleaseFixture(Programs programs)
    : programs_(std::move(programs)), nginx_(folder_ / "site", kDirectives) {
    ::setenv("SSL_CERT_FILE", nginx_.Certificate().c_str(), 1);
}

ReleaseFixture::~ReleaseFixture() {
    ::unsetenv("SSL_CERT_FILE");
}

// Runs while publicKey_ is still being made, so it may use no member declared after folder_. An
// existing key of that name is replaced.
std::string ReleaseFixture::MakeKey(std::string_view name) const {
    Output({{"openssl", "genpkey", "-algorithm", "ed25519", "-out", folder_ / name}});
    return std::string(TrimSpace(Output({{SourcePath("scripts/release"), "--key", folder_ / name}})));
}

Build ReleaseFixture::BuildNumber(int number) const {
    return {fmt::format("{}.0.0", number), std::to_string(number), "test.tovrel", nginx_.TlsUrl(""), publicKey_};
}

std::string ReleaseFixture::MakeBundle(std::string_view parent, const Build& build) const {
    return MakeBundle(parent, build, programs_);
}

std::string ReleaseFixture::MakeBundle(std::string_view parent, const Build& build, const Programs& programs) const {
    std::string plist = Must(ReadFile(SourcePath("resources/Info.plist.in")));
    plist = ReplaceAll(plist, "@TOVREL_VERSION@", build.version);
    plist = ReplaceAll(plist, "@TOVREL_BUILD_NUMBER@", build.number);
    plist = ReplaceAll(plist, "@TOVREL_BUNDLE_IDENTIFIER@", build.bundleIdentifier);
    plist = ReplaceAll(plist, "@TOVREL_UPDATE_KEY@", build.publicKey);
    folder_.Write(path::Join(parent, "Tovrel.app/Contents/Info.plist"), plist);
    folder_.Write(path::Join(parent, "Tovrel.app/Contents/Resources/notes.txt"), "notes");

    const std::string bundle = folder_ / path::Join(parent, kBundleName);
    const std::pair<std::string_view, const std::string&> copies[] = {{kAppName, programs.app},
                                                                      {kHelperName, programs.helper}};
    for (const auto& [name, program] : copies) {
        Output({{"install", "-D", "--strip", BuiltPath(program), ProgramIn(bundle, name)}});
    }
    // The seal comes last because it covers the files written above. A later change to one of them
    // makes VerifySeal fail until the bundle is sealed again.
    Output({{SourcePath("scripts/seal"), bundle}});
    return bundle;
}

void ReleaseFixture::Publish(std::vector<std::string> options) const {
    options.insert(options.begin(),
                   {SourcePath("scripts/release"), built_, folder_ / "site", "--key", folder_ / "key.pem"});
    Output({std::move(options)});
}

std::string ReleaseFixture::Archive() const {
    // Throws when nothing has been published yet, as there is no first name then.
    return "site/downloads/" + folder_.Names("site/downloads").at(0);
}

void ReleaseFixture::ExpectInstalled(const std::string& number) const {
    EXPECT_EQ(Must(plistValue(installed_, "CFBundleVersion")), number);
    EXPECT_EQ(ErrorText(VerifySeal(installed_)), "(no error)");
}

std::vector<pid_t> ReleaseFixture::RunningFrom(const std::string& place) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        // Entries that are not processes, and processes that have ended or may not be inspected,
        // give an error here and are passed over.
        const std::string program = std::filesystem::read_symlink(entry.path() / "exe", error).string();
        // The added slash keeps a sibling whose name merely starts the same from matching: /a/b
        // stands for /a/b/c but not for /a/bc.
        if (!error && (program == place || program.starts_with(place + "/"))) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

std::vector<std::string> ReleaseFixture::Workspaces() const {
    std::vector<std::string> names = folder_.Names("installed");
    std::erase_if(names, [](const std::string& name) { return !name.starts_with(kWorkspacePrefix); });
    return names;
}

}  // namespace tovrel::update
