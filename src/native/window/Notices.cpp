/*
 * Shows status texts in a label that one timer hides again, and reports failures both there and in
 * a sheet. Hiding leaves the label's text in place, which is how statusText still knows the last
 * status.
 */
#include "native/window/Notices.h"

#include "native/widgets/Label.h"
#include "native/widgets/Sheet.h"
#include "native/widgets/Sheets.h"

namespace tovrel::native {
namespace {

using namespace std::chrono_literals;

constexpr auto kStatusDuration = 4s;
constexpr auto kHeldStatusDuration = 1s;

}  // namespace

Notices::Notices(Label& status, Sheets& sheets) : status_(status), sheets_(sheets) {
    statusTimer_.setSingleShot(true);
    statusTimer_.setTimerType(Qt::PreciseTimer);
    connect(&statusTimer_, &QTimer::timeout, &status, &Label::hide);
}

void Notices::showStatus(const QString& text) {
    status_.setText(text);
    status_.setVisible(!text.isEmpty());
    statusTimer_.start(kStatusDuration);
    emit statusShown(text);
}

void Notices::holdStatus(const QString& text) {
    // A repeated text skips showStatus, so statusShown is emitted once per change and not on every
    // call.
    if (statusText() != text) {
        showStatus(text);
    }
    status_.show();
    // Replaces the longer time that showStatus may just have started.
    statusTimer_.start(kHeldStatusDuration);
}

QString Notices::statusText() const {
    return status_.text();
}

void Notices::error(const QString& message) {
    const QString text = message.isEmpty() ? "Unknown error" : message;
    showStatus(text);
    if (errorSheets_) {
        sheets_.present(std::make_unique<Sheet>("Tovrel", text));
    }
    emit errorShown(text);
}

}  // namespace tovrel::native
