#pragma once

#include <QProgressBar>

#include "native/Event.h"
#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Panel.h"

namespace tovrel::native {

/// Shows how far an update has come and offers its next step. Hiding the panel cancels the update, so none runs unseen;
/// once the install has begun, the panel cannot be closed.
class UpdatePanel : public Panel {
    Q_OBJECT

public:
    UpdatePanel();

    void checkForUpdates();
    void showUpdatePanel();
    void receiveUpdate(const Event& event);

    /// Whether an install waits for the app to quit.
    bool updateRestart() const { return restart_; }

    Label updateText{"", theme::font(14), theme::brightText(), this};
    QProgressBar updateProgress{this};
    Button updateCancel{"Cancel", this};
    Button updatePrimary{"Download Update", this};

signals:
    void restartRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updatePrimaryClicked();
    void cancelUpdate();
    bool installing() const;

    QString phase_;
    bool restart_ = false;
};

}  // namespace tovrel::native
