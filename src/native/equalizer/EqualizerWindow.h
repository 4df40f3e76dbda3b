#pragma once

#include <QComboBox>

#include "native/equalizer/TovrelEqualizerView.h"
#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Panel.h"
#include "native/widgets/Slider.h"

namespace tovrel::native {

/// The equalizer's controls around its editor. It holds what the user sees, and never talks to the back end.
class EqualizerWindow : public Panel {
    Q_OBJECT

public:
    EqualizerWindow();

    /// The settings as the controls show them.
    QJsonObject currentEqualizer() const;
    /// Fills the controls, which is not an edit.
    void populateEqualizer(const QJsonObject& settings, const QJsonObject& curve);
    void resetEqualizer();

    Button equalizerEnabled{"Enabled", this};
    Label equalizerNotice{"", theme::font(11), theme::white(0.55), this};
    Button load{"Load…", this};
    Button save{"Save…", this};
    Button reset{"Reset", this};
    TovrelEqualizerView equalizerView{this};
    Label equalizerDetail{"", theme::digitsFont(12), theme::white(0.91), this};
    QComboBox equalizerShape{this};
    Button equalizerRemove{"Remove Band", this};
    Label equalizerOutput{"", theme::digitsFont(11), theme::white(0.91), this};
    Slider equalizerGain{this};
    Label hint{"Drag: frequency / gain     Shift-drag: width     Click: shape", theme::font(10), theme::white(0.55),
               this};

signals:
    /// `final` is false while a drag goes on.
    void edited(bool final);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportEdit(bool final);
    void updateEqualizerLabels();
};

}  // namespace tovrel::native
