#pragma once

#include <QJsonArray>
#include <QList>
#include <array>

namespace tovrel::native {

struct BandKind {
    const char* name;
    const char* title;
    bool hasGain;
};

/// In the order of the shape pop-up, which is also the order in which clicks cycle through them.
constexpr std::array<BandKind, 6> kBandKinds = {{{"bell", "Bell", true},
                                                 {"low-shelf", "Low Shelf", true},
                                                 {"high-shelf", "High Shelf", true},
                                                 {"notch", "Notch", false},
                                                 {"high-pass", "High Pass", false},
                                                 {"low-pass", "Low Pass", false}}};

/// One band of the equalizer, as the user edits it.
struct Band {
    bool hasGain() const { return kBandKinds[kind].hasGain; }
    /// A kind without a gain takes the gain away.
    void setKind(int index);

    /// An index into `kBandKinds`.
    int kind = 0;
    double frequency = 0;
    double gain = 0;
    double q = 1;
};

QList<Band> bandsFromJson(const QJsonArray& points);
QJsonArray bandsToJson(const QList<Band>& bands);

}  // namespace tovrel::native
