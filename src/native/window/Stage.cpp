/*
 * Stacks the video, its covers, the central message, the control bar and the notices, and computes
 * their frames by hand. A resize or a change of the control bar's mode runs the full layout: the
 * video first, then the covers that copy its frame, then the rest, and at last `laidOut` for
 * listeners. The notices can also be placed on their own when the recording badge comes or goes.
 */
#include "native/window/Stage.h"

#include <QVBoxLayout>

#include "native/widgets/Frames.h"

namespace tovrel::native {

Stage::Stage(QWidget* parent) : Panel(Qt::black, parent) {
    emptyDetail.setWordWrap(true);
    for (Label* label : {&emptyTitle, &emptyDetail, &status}) {
        label->setAlignment(Qt::AlignCenter);
        // Clicks on these texts go to whatever lies beneath them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bufferLabel.setAlignment(Qt::AlignRight);
    for (Label* notice : {&bufferLabel, &status}) {
        notice->setPlate(theme::white(0.07, 0.8), 4);
        notice->hide();
    }
    downloadBadge.setFont(theme::font(11, QFont::Medium));
    recordBadge.setFont(theme::digitsFont(11, QFont::Medium));
    for (Button* badge : {&downloadBadge, &recordBadge}) {
        badge->setBezelColor(theme::white(0.07, 0.9));
        badge->hide();
    }
    seekPanel.hide();
    fillAirPlayPlaceholder();
    restoreWelcome();
}

void Stage::fillAirPlayPlaceholder() {
    auto* column = new QVBoxLayout(&airplayPlaceholder);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(12);
    column->addStretch();
    // The labels are made without a parent. `addWidget` hands them to the placeholder, which then
    // owns them.
    for (Label* line : {new Label("Playing on AirPlay", theme::font(24), theme::brightText()),
                        new Label("Use Tovrel's controls to seek and pause. Keep this Mac awake and connected.",
                                  theme::font(12), theme::dimText())}) {
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch();
    airplayPlaceholder.hide();
    covers_.append(&airplayPlaceholder);
}

void Stage::setVideoUnderControls(bool under) {
    // An unchanged value causes no layout, and so no `laidOut`.
    if (std::exchange(videoUnderControls_, under) != under) {
        layoutChildren();
    }
}

void Stage::addCover(QWidget& cover) {
    cover.setParent(this);
    // A later cover lands above earlier ones but stays below the message. `setParent` has hidden
    // it, so it appears only once the caller shows it.
    cover.stackUnder(&emptyTitle);
    cover.setGeometry(video.geometry());
    covers_.append(&cover);
}

void Stage::showMessage(const QString& title, const QString& detail) {
    emptyTitle.setText(title);
    emptyDetail.setText(detail);
    emptyTitle.show();
    emptyDetail.show();
}

void Stage::restoreWelcome() {
    emptyTitle.setText("A quiet place for your videos.");
    emptyDetail.setText(
        "Drop a video or paste a link to start.\nYou can also connect to a server or choose a local file.");
}

void Stage::hideMessage() {
    emptyTitle.hide();
    emptyDetail.hide();
}

void Stage::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void Stage::layoutChildren() {
    // The clamp keeps the height from going negative when the stage is shorter than the control
    // bar.
    video.setGeometry(0, 0, width(), qMax(height() - (videoUnderControls_ ? 0 : ControlBar::kHeight), 0));
    for (QWidget* cover : std::as_const(covers_)) {
        // The list holds guarded pointers, so a cover that was deleted elsewhere reads as null and
        // is skipped.
        if (cover) {
            cover->setGeometry(video.geometry());
        }
    }
    placeFromBottom(controls, 0, 0, width(), ControlBar::kHeight);
    placeFromBottom(emptyTitle, 20, height() / 2 + 20, width() - 40, 35);
    placeFromBottom(emptyDetail, 20, height() / 2 - 35, width() - 40, 48);
    layoutNotices();
    emit laidOut();
}

void Stage::layoutNotices() {
    const int room = qMax(width() - 24, 0);
    const int top = height() - (recordBadge.isHidden() ? 0 : 36);
    // On a stage 1000 wide the statistics are 420 wide at x 568 and the status 560 wide at x 220.
    // At 400 wide both shrink to 376 at x 12.
    const int statisticsWidth = qMin(room, 420);
    const int statusWidth = qMin(room, 560);
    placeFromBottom(bufferLabel, width() - statisticsWidth - 12, ControlBar::kHeight + 6, statisticsWidth, 18);
    placeFromBottom(status, (width() - statusWidth) / 2, top - 60, statusWidth, 20);
    placeFromBottom(downloadBadge, 12, top - 94, qMin(room, 400), 26);
}

}  // namespace tovrel::native
