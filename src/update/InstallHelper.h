#pragma once

#include <cstdint>
#include <string>

#include "base/Clock.h"
#include "base/Result.h"
#include "update/Build.h"

namespace tovrel::update {

struct InstallOrder {
    /// The installed bundle.
    std::string target;
    std::string work;
    /// The app that asks, which has to be this process's parent.
    std::int64_t parent = 0;

    Duration exitLimit = 45s;
    Duration healthLimit = 60s;
};

/// The whole life of TovrelUpdater. It trusts nothing that the app has checked: it verifies and stages the release
/// again, says so on standard output, and waits for the app to commit on standard input and to exit. Then it exchanges
/// the bundles and starts the new app, and exchanges them back unless that reports a healthy start.
///
/// Only those atomic exchanges ever touch `target`, so it holds a complete bundle at every moment.
Result<void> InstallHelper(const Build& build, const InstallOrder& order);

}  // namespace tovrel::update
