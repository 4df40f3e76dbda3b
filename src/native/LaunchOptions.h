#pragma once

#include <QString>
#include <QtGlobal>

namespace tovrel::native {

/// What the interface was started with: the target to open, and the options of the self-tests.
struct LaunchOptions {
    /// A file, folder or link to open once the window is up; empty for none.
    QString initial;
    /// A local path or an HTTP or HTTPS URL to play instead; non-empty starts the main playback self-test.
    QString smoke;
    /// Where the self-tests' JSON report goes; its folder also receives their images. Empty: no report.
    QString report;
    /// Where the self-test that ends the run puts its final window image. Empty: none.
    QString snapshot;
    /// The back end has been sent `ready` and `initial` already, before the window was built.
    bool initialSent = false;
};

/// Whether the launch target is still to be opened once the window is up, after `opens` open requests: what the
/// desktop handed over in the meantime wins over the target given at launch, but not over a self-test's own.
inline bool OpensLaunchTarget(const LaunchOptions& launch, quint64 opens) {
    if (!launch.smoke.isEmpty()) {
        return true;
    }
    return !launch.initial.isEmpty() && opens == 0;
}

}  // namespace tovrel::native
