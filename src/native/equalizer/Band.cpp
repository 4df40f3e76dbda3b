/*
 * Converts equalizer bands to and from JSON, which names a band's kind where memory holds an index
 * into kBandKinds.
 */
#include "native/equalizer/Band.h"

#include "native/Event.h"

namespace tovrel::native {

namespace {

// "notch" gives 3; an unknown or missing name gives 0, the bell.
int kindNamed(const QString& name) {
    const auto found = std::ranges::find_if(kBandKinds, [&](const BandKind& kind) { return name == kind.name; });
    return found == kBandKinds.end() ? 0 : static_cast<int>(found - kBandKinds.begin());
}

}  // namespace

// The index must lie within kBandKinds, as hasGain() looks it up unchecked.
void Band::setKind(int index) {
    kind = index;
    if (!hasGain()) {
        gain = 0;
    }
}

QList<Band> bandsFromJson(const QJsonArray& points) {
    QList<Band> bands;
    for (const QJsonValue& value : points) {
        const Event point(value.toObject());
        bands.append(
            {kindNamed(point.text("kind")), point.number("frequency"), point.number("gain"), point.number("q")});
    }
    return bands;
}

QJsonArray bandsToJson(const QList<Band>& bands) {
    QJsonArray points;
    for (const Band& band : bands) {
        // Writing the name keeps stored bands valid if the table is reordered.
        points.append(QJsonObject{
            {"kind", kBandKinds[band.kind].name}, {"frequency", band.frequency}, {"gain", band.gain}, {"q", band.q}});
    }
    return points;
}

}  // namespace tovrel::native
