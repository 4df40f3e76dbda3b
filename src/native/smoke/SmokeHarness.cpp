/*
 * Supplies the smoke scenarios with timed waits, synthetic input, pictures and one JSON report,
 * and starts them. Scenarios record named checks in a shared object, which exists only after
 * beginChecks; waits poll from the event loop, so the application keeps running between steps. The
 * first call that finishes the run sets a flag, writes the report and leaves the event loop, after
 * which pending waits and delayed steps do nothing. If no scenario is armed, the constructor hooks
 * into nothing.
 */
#include "native/smoke/SmokeHarness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "native/Action.h"
#include "native/Components.h"
#include "native/Log.h"
#include "native/smoke/SmokeScenario.h"

// Tries a key event as a shortcut, the way the desktop's own key events are tried. Exported by Qt for its own tests.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 50ms;
constexpr auto kPositionPatience = 2s;
constexpr double kPositionReach = 0.2;

/// The variables under which every status and error is also written to standard error.
constexpr const char* kStatusLineVariables[] = {"TOVREL_SMOKE_EQUALIZER", "TOVREL_SMOKE_AIRPLAY_EQ",
                                                "TOVREL_SMOKE_UPNP_URL", "TOVREL_SMOKE_SPEED", "TOVREL_SMOKE_PLAYLIST"};

// Presence is enough here, so an empty value also turns the status lines on.
bool anyStatusLineVariable() {
    return std::ranges::any_of(kStatusLineVariables, smokePresent);
}

}  // namespace

SmokeHarness::SmokeHarness(Components& ui, LaunchOptions options)
    : ui_(ui),
      options_(std::move(options)),
      smokeChrome_(smokeTrue("TOVREL_SMOKE_CHROME")),
      statusLines_(anyStatusLineVariable()) {
    // An ordinary start leaves here, with error sheets, the pointer and the window's events
    // untouched.
    if (!armed()) {
        return;
    }
    if (smokeChrome_) {
        ui_.chrome.simulatePointer({-100, -100});
    }
    listenToNotices();
    ui_.window.installEventFilter(this);
}

// Defined where SmokeScenario is a complete type, since destroying the list deletes the scenarios.
SmokeHarness::~SmokeHarness() = default;

bool SmokeHarness::armed() const {
    return anySmokeScenarioArmed(options_);
}

void SmokeHarness::startScenarios() {
    // The scenarios are stored before the first one starts, because their waits refer back to them
    // long after start has returned.
    scenarios_ = makeArmedScenarios(*this);
    for (const auto& scenario : scenarios_) {
        scenario->start();
    }
}

SmokeHarness::SmokeForm SmokeHarness::smokeForm() const {
    if (smokeTrue("TOVREL_SMOKE_FILEBROWSER")) {
        return SmokeForm::FileBrowser;
    }
    const QString& target = options_.smoke;
    if (target.startsWith("http://", Qt::CaseInsensitive) || target.startsWith("https://", Qt::CaseInsensitive)) {
        return SmokeForm::UrlDialog;
    }
    return SmokeForm::Local;
}

void SmokeHarness::openSmokeTarget(const QString& target) {
    switch (smokeForm()) {
        case SmokeForm::FileBrowser: {
            // User name and password are taken out of the address into fields of their own, and
            // the source is what remains without them.
            QUrl server(target);
            const Profile pending = {{"protocol", "filebrowser"},
                                     {"user", server.userName()},
                                     {"password", server.password()},
                                     {"path", "/"},
                                     {"remember", true},
                                     {"source", server.adjusted(QUrl::RemoveUserInfo).toString()}};
            ui_.sources.showServerDialog(pending);
            break;
        }
        case SmokeForm::UrlDialog: ui_.menu.openURL.trigger(); break;
        case SmokeForm::Local: TovrelSendAction("local", {{"path", target}}); break;
    }
}

// A run that nobody watches must never wait on a sheet: every error goes to standard error instead.
void SmokeHarness::listenToNotices() {
    ui_.notices.suppressErrorSheets();
    if (statusLines_) {
        connect(&ui_.notices, &Notices::statusShown, this, [this](const QString& text) {
            logLine("UI status: " + text);
            // A status with this prefix counts as an error. The check is only set to false here,
            // so a later ordinary status does not clear it.
            if (text.startsWith("Player:")) {
                recordBool("no_ui_errors", false);
            }
        });
    }
    connect(&ui_.notices, &Notices::errorShown, this, [this](const QString& text) {
        if (statusLines_) {
            recordBool("no_ui_errors", false);
            logLine("UI error: " + text);
        } else {
            logLine("Tovrel: " + text);
        }
    });
}

// Marks the quit as reached through the usual path, but only for a run that asked for the
// shortcut. The report is written at once, because the run may end without going through finish.
void SmokeHarness::quitting() {
    if (checkIsTrue("command_w_requested")) {
        recordBool("command_w_uses_graceful_shutdown", true);
        writeSearchSmokeReport();
    }
}

bool SmokeHarness::eventFilter(QObject* watched, QEvent* event) {
    // Before the window's own handling, which starts the quit.
    if (watched == &ui_.window && event->type() == QEvent::Close && checkIsTrue("command_w_requested")) {
        recordBool("command_w_closes_window", true);
    }
    // The event is only observed: false lets the window handle it as usual.
    return false;
}

// Replaces the whole set, so calling it again discards what was recorded before.
void SmokeHarness::beginChecks(QJsonObject seed) {
    interfaceChecks_ = std::move(seed);
}

void SmokeHarness::recordBool(const QString& name, bool value) {
    if (interfaceChecks_) {
        interfaceChecks_->insert(name, value);
    }
}

// A bool passed here is stored as the number 1 or 0. Such a check does not count as true for
// checkIsTrue, which accepts JSON booleans only, so names that are queried later have to go
// through recordBool.
void SmokeHarness::recordInt(const QString& name, qint64 value) {
    if (interfaceChecks_) {
        interfaceChecks_->insert(name, value);
    }
}

void SmokeHarness::recordValue(const QString& name, const QJsonValue& value) {
    if (interfaceChecks_) {
        interfaceChecks_->insert(name, value);
    }
}

// Undefined stands both for checks that have not begun and for a name not yet recorded.
QJsonValue SmokeHarness::check(const QString& name) const {
    return interfaceChecks_ ? interfaceChecks_->value(name) : QJsonValue(QJsonValue::Undefined);
}

bool SmokeHarness::checkIsTrue(const QString& name) const {
    return check(name).toBool(false);
}

void SmokeHarness::smokeWaitUntil(Clock::time_point deadline, std::function<bool()> condition,
                                  std::function<void(bool)> completion) {
    poll(deadline, std::move(condition), std::move(completion));
}

void SmokeHarness::smokeWaitFor(std::chrono::milliseconds limit, std::function<bool()> condition,
                                std::function<void(bool)> completion) {
    smokeWaitUntil(Clock::now() + limit, std::move(condition), std::move(completion));
}

// Runs the completion once, with true when the condition holds or false at the deadline. The first
// test happens within the call, so the completion may run before the caller's next line. Once the
// run has finished, it is dropped without being called.
void SmokeHarness::poll(Clock::time_point deadline, std::function<bool()> condition,
                        std::function<void(bool)> completion) {
    if (finished_) {
        return;
    }
    // Player events are taken in first, so that the condition judges the current state.
    ui_.player.drainEvents();
    // Tested before the deadline, so a condition that has come true by the last poll still counts,
    // even if that poll is late.
    if (condition()) {
        completion(true);
        return;
    }
    if (Clock::now() >= deadline) {
        const Playback& playback = ui_.playback;
        logLine(QString::asprintf("Smoke wait expired: position=%.3f target=%.3f pending=%d", playback.position(),
                                  playback.lastSeekTarget(), playback.seekPending() ? 1 : 0));
        completion(false);
        return;
    }
    // The harness is the timer's context object, so a pending poll is cancelled when it is
    // destroyed.
    QTimer::singleShot(kPollInterval, Qt::PreciseTimer, this,
                       [this, deadline, condition = std::move(condition), completion = std::move(completion)] {
                           poll(deadline, condition, completion);
                       });
}

// For a target of 10, a position of 9.85 is near enough and 10.3 is not.
void SmokeHarness::smokeWaitPosition(double target, std::function<void(bool)> completion) {
    smokeWaitFor(
        kPositionPatience, [this, target] { return std::abs(ui_.playback.position() - target) < kPositionReach; },
        std::move(completion));
}

void SmokeHarness::after(std::chrono::milliseconds delay, std::function<void()> step) {
    // The flag is read when the timer fires, not when it is set, so steps planned before the end
    // of the run are skipped.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, step = std::move(step)] {
        if (!finished_) {
            step();
        }
    });
}

void SmokeHarness::smokeArrow(int key, Qt::KeyboardModifiers modifiers) {
    ui_.window.stage.video.setFocus();
    smokeKey(key, modifiers);
}

void SmokeHarness::smokeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QWindow* window = ui_.window.windowHandle();
    // A key taken as a shortcut has done its work already; sending the press as well could make it
    // act twice. Without a native window nothing is sent.
    if (!window || qt_sendShortcutOverrideEvent(window, 0, key, modifiers, text)) {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(window, &release);
}

// Qt's codes for letters are those of the capitals, so "o" is sent with the code of O while the
// text keeps its case. No Shift is reported for capitals.
void SmokeHarness::smokeType(const QString& text) {
    for (const QChar character : text) {
        smokeKey(character.toUpper().unicode(), Qt::NoModifier, character);
    }
}

// Hands the event straight to the chrome, past Qt's delivery to widgets. A move has no button
// held, and a release names the left button but no longer holds it.
void SmokeHarness::smokePointerEvent(QEvent::Type type, QPoint location) {
    const QPoint global = ui_.window.mapToGlobal(location);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const QMouseEvent event(type, location, location, global, button,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    ui_.chrome.pointerEvent(event);
}

// Delivered to the view itself, with the place given in view, window and screen coordinates.
// Unlike smokePointerEvent, a move here holds the left button and so acts as a drag.
void SmokeHarness::smokeMouse(QWidget& view, QEvent::Type type, QPoint location) {
    const QPoint inWindow = view.mapTo(view.window(), location);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress || type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, location, inWindow, view.mapToGlobal(location), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void SmokeHarness::smokeClick(QWidget& view) {
    const QPoint middle = view.rect().center();
    smokeMouse(view, QEvent::MouseButtonPress, middle);
    smokeMouse(view, QEvent::MouseButtonRelease, middle);
}

// Pictures go beside the report; without a report path the name is relative to the working
// directory.
QString SmokeHarness::imagePath(const QString& name) const {
    if (options_.report.isEmpty()) {
        return name;
    }
    return QFileInfo(options_.report).dir().filePath(name);
}

// QSaveFile puts the file in place only on commit, so a failed encoding leaves an existing picture
// as it was.
bool SmokeHarness::saveImage(const QImage& image, const QString& name) const {
    if (image.isNull()) {
        return false;
    }
    QSaveFile file(imagePath(name));
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// Does nothing without a report path, so no pictures land in the working directory.
void SmokeHarness::saveInterfaceSnapshot(const QString& name) const {
    if (!options_.report.isEmpty()) {
        saveImage(ui_.window.grab().toImage(), name);
    }
}

void SmokeHarness::saveFinalSnapshot() const {
    if (options_.snapshot.isEmpty()) {
        return;
    }
    // The widget draws itself into this picture, so it needs no screen, unlike
    // saveDesktopSnapshot, which takes what the screen shows.
    QSaveFile file(options_.snapshot);
    if (file.open(QIODevice::WriteOnly) && ui_.window.grab().toImage().save(&file, "PNG")) {
        file.commit();
    }
}

// Returns true only when the picture has been written completely; without a snapshot path or a
// screen nothing is attempted.
bool SmokeHarness::saveDesktopSnapshot() const {
    QScreen* screen = ui_.window.screen();
    if (options_.snapshot.isEmpty() || !screen) {
        return false;
    }
    const QImage image = screen->grabWindow(ui_.window.winId()).toImage();
    QSaveFile file(options_.snapshot);
    return !image.isNull() && file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

bool SmokeHarness::writeReport(const QString& path, const QJsonObject& report) {
    if (path.isEmpty()) {
        return false;
    }
    QSaveFile file(path);
    // A write reports failure with a negative number, and in that case the commit is skipped.
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(report).toJson(QJsonDocument::Indented)) >= 0 &&
           file.commit();
}

// Writes the checks as they stand and lets the run continue, so it can be called several times,
// each time replacing the file.
void SmokeHarness::writeSearchSmokeReport() const {
    if (interfaceChecks_) {
        writeReport(options_.report, *interfaceChecks_);
    }
}

void SmokeHarness::finishAspectSmoke() {
    // If no checks were begun, the run still ends, but without a report.
    finish(interfaceChecks_ ? &*interfaceChecks_ : nullptr);
}

void SmokeHarness::finishWithReport(const QJsonObject& report) {
    finish(&report);
}

void SmokeHarness::finish(const QJsonObject* report) {
    // Only the first caller gets past this line, so a second finisher can neither overwrite the
    // report nor ask for the exit again.
    if (std::exchange(finished_, true)) {
        return;
    }
    if (report) {
        writeReport(options_.report, *report);
    }
    // The exit code is 0 even when checks have failed; the result has to be read from the report.
    QCoreApplication::exit(0);
}

void SmokeHarness::finishInputSmoke() {
    // Taken away before the run ends, so the opener no longer refers to the pasteboard set for the
    // test.
    ui_.opener.setSmokeInputPasteboard(nullptr);
    finishAspectSmoke();
}

}  // namespace tovrel::native
