/*
 * Lists the speakers that a search found and lets one be picked. The constructor builds the sheet,
 * showSearching and showDevices switch it between waiting and filled, and selectedDevice reads the
 * choice back. Real entries carry their JSON record as item data while placeholder rows carry
 * none, which tells them apart.
 */
#include "native/outputs/SpeakerPicker.h"

#include "native/widgets/Frames.h"

namespace tovrel::native {

namespace {

// Fits the upper row: a list of 280, a gap of 8 and a button of 82 make 370.
constexpr int kAccessoryWidth = 370;
constexpr int kAccessoryHeight = 76;

}  // namespace

SpeakerPicker::SpeakerPicker()
    : Sheet("Network Speakers", "Choose a UPnP / DLNA speaker on your local network.", {"Connect", "Cancel"}) {
    auto* accessory = new QWidget;
    accessory->setFixedSize(kAccessoryWidth, kAccessoryHeight);
    devices.setParent(accessory);
    refresh.setParent(accessory);
    status.setParent(accessory);
    devices.setGeometry(frameFromBottom(kAccessoryHeight, 0, 38, 280, 28));
    refresh.setGeometry(frameFromBottom(kAccessoryHeight, 288, 38, 82, 28));
    status.setGeometry(frameFromBottom(kAccessoryHeight, 0, 3, 370, 28));
    status.setTextFormat(Qt::PlainText);
    setAccessory(accessory);
    connect(&refresh, &Button::clicked, this, &SpeakerPicker::refreshRequested);
    button(0).setEnabled(false);
}

void SpeakerPicker::setListEnabled(bool enabled) {
    devices.setEnabled(enabled);
    button(0).setEnabled(enabled);
}

void SpeakerPicker::showSearching() {
    devices.hidePopup();
    setListEnabled(false);
    devices.clear();
    devices.addItem("Searching for speakers…");
    status.setText("Searching the local network…");
}

void SpeakerPicker::showDevices(const QJsonValue& list, const QJsonValue& text) {
    devices.hidePopup();
    devices.clear();
    for (const QJsonValue& element : list.toArray()) {
        const QJsonObject device = element.toObject();
        const QString id = device["id"].toString();
        const QString name = device["name"].toString();
        if (!element.isObject() || id.isEmpty() || name.isEmpty()) {
            continue;
        }
        // The record travels with the entry for selectedDevice. Both strings are substituted in
        // one pass, so a %2 inside a device name stays as it is.
        devices.addItem(QString("%1 · %2").arg(name, device["model"].toString()), device);
    }
    // Counted before the placeholder goes in, which would otherwise enable Connect with nothing to
    // choose.
    const bool found = devices.count() > 0;
    setListEnabled(found);
    if (!found) {
        devices.addItem("No speakers found");
    }
    if (text.isString()) {
        status.setText(text.toString());
    } else {
        status.setText(found ? "Select a speaker and connect." : "No speakers found. Check the network and refresh.");
    }
}

std::optional<QJsonObject> SpeakerPicker::selectedDevice() const {
    // A placeholder row or an empty list has no data, which converts to an empty object.
    const QJsonObject device = devices.currentData().toJsonObject();
    if (device.isEmpty()) {
        return std::nullopt;
    }
    return device;
}

}  // namespace tovrel::native
