#pragma once

#include <QEvent>
#include <QImage>
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "native/LaunchOptions.h"
#include "native/smoke/SmokeSwitches.h"

namespace tovrel::native {

struct Components;
class SmokeScenario;

/// The machinery of the self-tests, which drive the real window from inside the app: it arms the scenarios that the
/// environment asks for, and gives them waits, synthetic input, named checks, images, the report and the finisher.
///
/// Everything runs on the main thread. The scenarios call the components' own methods and read their accessors; the
/// components know nothing of this class, which listens to their signals where the self-tests need to see or steer
/// them. A run has one set of checks, which each scenario replaces at its start, and ends at the first finisher.
///
/// Writing a scenario: derive from `SmokeScenario` (SmokeScenario.h) in a file of its own and add its row to the
/// table in Scenarios.cpp.
class SmokeHarness : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    SmokeHarness(Components& ui, LaunchOptions options);
    ~SmokeHarness() override;

    /// True when any scenario or the main playback target is armed; otherwise the harness does nothing at all.
    bool armed() const;
    /// Starts the armed scenarios in their fixed order. Called once at the end of launch, before the target opens.
    void startScenarios();
    /// How the main playback self-test opens its target, as a person would.
    enum class SmokeForm {
        /// A local file, opened directly.
        Local,
        /// An HTTP or HTTPS link, typed into the Open URL dialog.
        UrlDialog,
        /// A File Browser server's URL with its login, through the Connect dialog and then the sidebar
        /// (TOVREL_SMOKE_FILEBROWSER).
        FileBrowser,
    };
    SmokeForm smokeForm() const;
    /// The launch step under `--smoke`: opens the smoke target without the checks of an outside open, in its form.
    void openSmokeTarget(const QString& target);
    /// Called on the usual quit path, before the event loop ends.
    void quitting();

    const LaunchOptions& options() const { return options_; }
    Components& ui() { return ui_; }
    /// The playback scenario also plays on the test receiver (TOVREL_SMOKE_AIRPLAY, only with `--smoke`).
    bool smokeAirPlay() const { return !options_.smoke.isEmpty() && smokeTrue("TOVREL_SMOKE_AIRPLAY"); }

    // Checks. Each scenario starts a fresh set; a check written before any set exists is dropped, and a later write of
    // a name replaces the earlier value. The form of every check is part of the report.

    /// Starts a fresh set of checks, holding `seed`.
    void beginChecks(QJsonObject seed = {});
    /// Written `true` or `false`.
    void recordBool(const QString& name, bool value);
    /// Written `1` or `0`, or as the count.
    void recordInt(const QString& name, qint64 value);
    /// A record that is no check, such as a list of what a scenario saw.
    void recordValue(const QString& name, const QJsonValue& value);
    /// Null when the check is absent.
    QJsonValue check(const QString& name) const;
    bool checkIsTrue(const QString& name) const;

    // Time. A step never runs once the run has been finished.

    /// Calls `completion` exactly once: with true as soon as `condition` holds, with false once the deadline has passed
    /// first. The condition is tested at once, after the player's pending events have been handled, and then every
    /// 50 ms; it is tested at least once even when the deadline has already passed. Never blocks the main thread.
    void smokeWaitUntil(Clock::time_point deadline, std::function<bool()> condition,
                        std::function<void(bool)> completion);
    /// The same, with the deadline that far from now.
    void smokeWaitFor(std::chrono::milliseconds limit, std::function<bool()> condition,
                      std::function<void(bool)> completion);
    /// Waits at most 2 s until the playback position lies less than 0.2 s from the target.
    void smokeWaitPosition(double target, std::function<void(bool)> completion);
    /// Runs the step on the main queue, that long from now.
    void after(std::chrono::milliseconds delay, std::function<void()> step);

    // Synthetic input, which takes the same path as a person's.

    /// Gives the video the focus, then sends the key, so that it reaches the player even when a text field had it.
    void smokeArrow(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Sends a key press and release to the window without moving the focus: first as a shortcut, as the desktop
    /// would, then to the view that has the focus. `text` is what the key types.
    void smokeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
    /// Types the text into the view that has the focus, one key at a time.
    void smokeType(const QString& text);
    /// A made-up pointer event at a point of the window, handed to the overlay logic as the window would hand it.
    void smokePointerEvent(QEvent::Type type, QPoint location);
    /// A made-up left-button event at a point of the view, handed to the view's own mouse handling.
    void smokeMouse(QWidget& view, QEvent::Type type, QPoint location);
    /// A left click on the middle of a view, from the press to the release.
    void smokeClick(QWidget& view);

    // Images and the report. A named image goes into the report's folder, or, without a report, the working folder.

    /// Where an image of that name goes.
    QString imagePath(const QString& name) const;
    /// Writes the image as PNG, whole or not at all. False when it is null or cannot be written.
    bool saveImage(const QImage& image, const QString& name) const;
    /// The whole window; written only when there is a report.
    void saveInterfaceSnapshot(const QString& name) const;
    /// The window as it stands now, at the `--snapshot` path, for the scenario that ends the run.
    void saveFinalSnapshot() const;
    /// The window alone as the desktop shows it, frame excluded, at the `--snapshot` path. False when there is no such
    /// path or the image cannot be taken or written.
    bool saveDesktopSnapshot() const;
    /// Writes the checks as the report, and goes on.
    void writeSearchSmokeReport() const;
    /// Writes the checks as the report and ends the run, without the usual quit path.
    void finishAspectSmoke();
    /// Drops the private clipboard, then finishes.
    void finishInputSmoke();
    /// Writes a report of the scenario's own in place of the checks, and ends the run.
    void finishWithReport(const QJsonObject& report);
    bool finished() const { return finished_; }

    /// Writes a pretty-printed JSON object to the path, whole or not at all.
    static bool writeReport(const QString& path, const QJsonObject& report);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listenToNotices();
    /// Writes the report when there is one, and ends the run; only the first call counts.
    void finish(const QJsonObject* report);
    void poll(Clock::time_point deadline, std::function<bool()> condition, std::function<void(bool)> completion);

    Components& ui_;
    const LaunchOptions options_;
    bool smokeChrome_;
    /// One of the variables that have every status and error written to standard error.
    bool statusLines_;
    std::optional<QJsonObject> interfaceChecks_;
    std::vector<std::unique_ptr<SmokeScenario>> scenarios_;
    bool finished_ = false;
};

}  // namespace tovrel::native
