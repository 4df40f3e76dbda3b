#pragma once

#include <string>

#include "update/Build.h"
#include "update/Installer.h"

namespace tovrel::update {

/// Updates a Tovrel.app bundle through the helper that ships in it.
class MacInstaller final : public Installer {
public:
    /// `executable` is the absolute path of the running app.
    MacInstaller(Build build, std::string executable) : build_(std::move(build)), executable_(std::move(executable)) {}

    Result<std::unique_ptr<Handoff>> Prepare(const Context& context, const std::string& work) override;
    Result<platform::Version> SystemVersion() override { return platform::SystemVersion(); }
    Result<std::string> Workspace() override;
    void RemoveLeftovers(bool reportShown) override;

private:
    const Build build_;
    const std::string executable_;
};

}  // namespace tovrel::update
