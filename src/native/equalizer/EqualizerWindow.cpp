/*
 * Lays out the controls around the band editor, fills them from settings and reads them back as
 * settings. User edits end in reportEdit(), which refreshes the labels and then emits edited();
 * values set by populateEqualizer() emit nothing. The list of bands lives in equalizerView alone,
 * so the labels are derived from it again after a change of bands or selection.
 */
#include "native/equalizer/EqualizerWindow.h"

#include "native/widgets/Frames.h"

namespace tovrel::native {

namespace {

constexpr double kMinimumPreamp = -24;
constexpr double kMaximumPreamp = 12;
constexpr double kPreampKeyStep = 0.5;

QString describe(const Band& band, int index, double maximumFrequency) {
    // The frequency is capped as the handle's position is: a band at 18000 Hz on an axis that ends
    // at 16000 reads 16000 Hz. The band itself keeps its value.
    const QString gain = band.hasGain() ? QString::asprintf("%+.1f dB", band.gain) : "12 dB/oct or notch";
    return QString::asprintf("Band %d   %.0f Hz   %s   Q %.2f", index + 1, std::min(band.frequency, maximumFrequency),
                             qUtf8Printable(gain), band.q);
}

}  // namespace

EqualizerWindow::EqualizerWindow() : Panel(theme::white(0.085)) {
    setWindowTitle("Tovrel Equalizer");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing the main window may then end the program although this one is still open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(720, 390);
    resize(800, 450);

    equalizerEnabled.setCheckable(true);
    // The entries follow kBandKinds, so an entry's index is a band's kind; both reshapeSelected()
    // and setCurrentIndex() count on that.
    for (const BandKind& kind : kBandKinds) {
        equalizerShape.addItem(kind.title);
    }
    equalizerOutput.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    equalizerGain.setRange(kMinimumPreamp, kMaximumPreamp);
    equalizerGain.setStep(kPreampKeyStep);
    equalizerGain.setToolTip("Output gain · Lower this when boosting bands to leave headroom");

    // Each of these signals comes only from the user, never from filling the controls.
    connect(&equalizerEnabled, &Button::clicked, this, [this] { reportEdit(true); });
    connect(&equalizerGain, &Slider::moved, this, [this] { reportEdit(false); });
    connect(&equalizerGain, &Slider::finished, this, [this] { reportEdit(true); });
    connect(&equalizerShape, &QComboBox::activated, &equalizerView, &TovrelEqualizerView::reshapeSelected);
    connect(&equalizerRemove, &Button::clicked, &equalizerView, &TovrelEqualizerView::removeSelected);
    connect(&reset, &Button::clicked, this, &EqualizerWindow::resetEqualizer);
    connect(&equalizerView, &TovrelEqualizerView::changed, this, &EqualizerWindow::reportEdit);
    connect(&equalizerView, &TovrelEqualizerView::selectionChanged, this, &EqualizerWindow::updateEqualizerLabels);
}

QJsonObject EqualizerWindow::currentEqualizer() const {
    return {{"enabled", equalizerEnabled.isChecked()},
            {"preamp", equalizerGain.value()},
            {"points", bandsToJson(equalizerView.points())}};
}

// The labels come last because they read the controls filled before them. A curve without
// "maximum_frequency" yields 0, which the view replaces with its default of 20000 Hz.
void EqualizerWindow::populateEqualizer(const QJsonObject& settings, const QJsonObject& curve) {
    equalizerView.setPoints(bandsFromJson(settings["points"].toArray()));
    equalizerView.setCurve(curve);
    equalizerView.setMaximumFrequency(curve["maximum_frequency"].toDouble());
    equalizerEnabled.setChecked(settings["enabled"].toBool());
    equalizerGain.setValue(settings["preamp"].toDouble());
    updateEqualizerLabels();
}

// Neither setter emits, so the two changes leave as one final edit. Whether the equalizer is
// enabled stays as it was.
void EqualizerWindow::resetEqualizer() {
    equalizerView.setPoints({});
    equalizerGain.setValue(0);
    reportEdit(true);
}

void EqualizerWindow::resizeEvent(QResizeEvent*) {
    // The positions are measured from the bottom edge. At the minimum size of 720 by 390 the view
    // gets 696 by 242, and the notice ends at 450, 14 short of the load button.
    const int topRow = height() - 42;
    placeFromBottom(equalizerEnabled, 16, topRow, 90, 28);
    placeFromBottom(equalizerNotice, 120, topRow + 4, width() - 390, 20);
    placeFromBottom(load, width() - 256, topRow, 76, 28);
    placeFromBottom(save, width() - 174, topRow, 76, 28);
    placeFromBottom(reset, width() - 92, topRow, 76, 28);
    placeFromBottom(equalizerView, 12, 94, width() - 24, height() - 148);
    placeFromBottom(equalizerDetail, 20, 65, width() - 330, 22);
    placeFromBottom(equalizerShape, 20, 28, 120, 28);
    placeFromBottom(equalizerRemove, 148, 28, 112, 28);
    placeFromBottom(equalizerOutput, width() - 280, 65, 260, 20);
    placeFromBottom(equalizerGain, width() - 260, 30, 240, 24);
    placeFromBottom(hint, 20, 5, width() - 40, 17);
}

void EqualizerWindow::reportEdit(bool final) {
    updateEqualizerLabels();
    emit edited(final);
}

void EqualizerWindow::updateEqualizerLabels() {
    equalizerEnabled.setTitle(equalizerEnabled.isChecked() ? "Enabled" : "Bypassed");
    equalizerView.setBypassed(!equalizerEnabled.isChecked());
    equalizerOutput.setText(QString::asprintf("Output %+.1f dB", equalizerGain.value()));

    const int selected = equalizerView.selected();
    equalizerShape.setEnabled(selected >= 0);
    equalizerRemove.setEnabled(selected >= 0);
    if (selected < 0) {
        equalizerDetail.setText("Drag from 0 dB to add a band · Up to 16 bands");
        return;
    }
    const Band& band = equalizerView.points()[selected];
    // setCurrentIndex() does not emit activated(), so showing a band's shape does not reshape it.
    equalizerShape.setCurrentIndex(band.kind);
    equalizerDetail.setText(describe(band, selected, equalizerView.graph().maximumFrequency));
}

}  // namespace tovrel::native
