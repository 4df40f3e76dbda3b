#pragma once

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

#include "native/widgets/Button.h"
#include "native/widgets/Label.h"
#include "native/widgets/Sheet.h"

namespace tovrel::native {

/// The Network Speakers sheet: a list of the speakers that a search found, a way to search again, and Connect.
/// Device names and models are outside input and shown as plain text.
class SpeakerPicker : public Sheet {
    Q_OBJECT

public:
    SpeakerPicker();

    /// Empties the list while a search runs.
    void showSearching();
    /// Fills the list from an `upnp-devices` event. `devices` that is not an array lists nothing.
    void showDevices(const QJsonValue& devices, const QJsonValue& text);
    /// The chosen device record, if any.
    std::optional<QJsonObject> selectedDevice() const;

    QComboBox devices;
    Button refresh{"Refresh"};
    Label status{{}, theme::font(11), theme::white(0.55)};

signals:
    void refreshRequested();

private:
    void setListEnabled(bool enabled);
};

}  // namespace tovrel::native
