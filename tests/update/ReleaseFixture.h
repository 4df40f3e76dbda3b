#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Test.h"
#include "support/peers/Nginx.h"
#include "update/Build.h"

namespace tovrel::update {

/// A fresh key, version 1 installed, version 2 built, and nginx with TLS as their feed.
class ReleaseFixture : public testing::Test {
protected:
    /// The programs of the build tree that go into a bundle.
    struct Programs {
        std::string app = "update-test-app";
        std::string helper = "update-test-app";
    };

    ReleaseFixture();
    explicit ReleaseFixture(Programs programs);
    ~ReleaseFixture() override;

    /// Returns the public half.
    std::string MakeKey(std::string_view name) const;
    Build BuildNumber(int number) const;
    /// Makes a sealed Tovrel.app in that subfolder, and returns its path.
    std::string MakeBundle(std::string_view parent, const Build& build) const;
    std::string MakeBundle(std::string_view parent, const Build& build, const Programs& programs) const;
    /// Runs scripts/release on the new bundle.
    void Publish(std::vector<std::string> options = {}) const;
    /// The published archive's name in `folder_`.
    std::string Archive() const;
    /// That the installed bundle is whole and has this build number.
    void ExpectInstalled(const std::string& number) const;
    /// The processes that run that program, or a program in that folder.
    static std::vector<pid_t> RunningFrom(const std::string& place);
    /// The workspaces beside the installed bundle.
    std::vector<std::string> Workspaces() const;

    const Programs programs_;
    const TempFolder folder_;
    const std::string publicKey_ = MakeKey("key.pem");
    const Nginx nginx_;
    const std::string installed_ = MakeBundle("installed", BuildNumber(1));
    const std::string built_ = MakeBundle("built", BuildNumber(2));
};

}  // namespace tovrel::update
