#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

#include "native/desktop/Receivers.h"
#include "native/widgets/Button.h"

namespace tovrel::native {

/// The button that lists the AirPlay receivers on the network and lets the user choose one. The list follows what is
/// found while it is open, and says plainly when there is nothing to choose. Main thread only.
class RoutePicker : public Button {
    Q_OBJECT

public:
    explicit RoutePicker(QWidget* parent = nullptr);
    ~RoutePicker() override;

    /// Opens the list, as a click does.
    void presentRoutes();
    /// The list while it is open.
    QMenu* routeList() const { return list_.get(); }
    const Receivers& receivers() const { return receivers_; }

signals:
    void willBeginPresentingRoutes();
    void didEndPresentingRoutes();
    void chosen(const Receiver& receiver);

private:
    void fillList();

    Receivers receivers_;
    std::unique_ptr<QMenu> list_;
};

}  // namespace tovrel::native
