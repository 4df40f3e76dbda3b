/*
 * Turns a receiver's XML property list into a PlaybackInfo in two stages. A recursive reader first
 * builds generic maps, lists and scalars from the elements; typed lookups then pick the known keys
 * and fall back to zero or an empty list. A broken document is rejected as a whole, whereas a
 * single odd value costs only its own field.
 */
#include "native/desktop/PlaybackInfo.h"

#include <QVariant>
#include <QXmlStreamReader>
#include <cmath>

namespace tovrel::native {

namespace {

/// One value and what it holds, the reader standing on its start element. Invalid on malformed input.
QVariant readValue(QXmlStreamReader& xml) {
    const QStringView kind = xml.name();
    if (kind == u"dict") {
        QVariantMap map;
        QString key;
        // A dictionary alternates key and value elements, so the key is held until its value has
        // been read.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"key") {
                key = xml.readElementText();
                continue;
            }
            QVariant value = readValue(xml);
            if (!value.isValid()) {
                return {};
            }
            map.insert(key, value);
        }
        return map;
    }
    if (kind == u"array") {
        QVariantList list;
        while (xml.readNextStartElement()) {
            QVariant value = readValue(xml);
            if (!value.isValid()) {
                return {};
            }
            list.push_back(value);
        }
        return list;
    }
    // A boolean is carried by the element's name and has no text. Skipping to its end lets the
    // caller's loop move on to the next sibling.
    if (kind == u"true" || kind == u"false") {
        const bool truth = kind == u"true";
        xml.skipCurrentElement();
        return truth;
    }
    const QString text = xml.readElementText();
    if (kind == u"real" || kind == u"integer") {
        bool ok = false;
        const double number = text.trimmed().toDouble(&ok);
        // Integers become doubles too, so lookups need to test for one type only. An unusable
        // number turns into an empty string, which is still a valid variant: the surrounding
        // dictionary survives and number() later reads the entry as 0.
        return ok && std::isfinite(number) ? QVariant(number) : QVariant(QString());
    }
    return text;
}

double number(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::Double ? value.toDouble() : 0;
}

std::vector<TimeRange> ranges(const QVariantMap& map, const QString& key) {
    std::vector<TimeRange> ranges;
    // A missing key, or one that holds no list, gives no ranges.
    for (const QVariant& entry : map.value(key).toList()) {
        const QVariantMap range = entry.toMap();
        ranges.push_back({number(range, "start"), number(range, "duration")});
    }
    return ranges;
}

}  // namespace

std::optional<PlaybackInfo> parsePlaybackInfo(const QByteArray& plist) {
    QXmlStreamReader xml(plist);
    if (!xml.readNextStartElement() || xml.name() != u"plist" || !xml.readNextStartElement() || xml.name() != u"dict") {
        return std::nullopt;
    }
    const QVariant root = readValue(xml);
    // The reader's loops simply end at an XML error and return what they have so far, so the error
    // has to be asked for here.
    if (!root.isValid() || xml.hasError()) {
        return std::nullopt;
    }
    const QVariantMap map = root.toMap();
    // Some receivers say ready with an integer.
    const QVariant ready = map.value("readyToPlay");
    // An integer 1 arrives as the double 1.0 and counts as ready.
    return PlaybackInfo{
        .readyToPlay = ready.typeId() == QMetaType::Bool ? ready.toBool() : number(map, "readyToPlay") != 0,
        .position = number(map, "position"),
        .duration = number(map, "duration"),
        .rate = number(map, "rate"),
        .loaded = ranges(map, "loadedTimeRanges"),
        .seekable = ranges(map, "seekableTimeRanges"),
    };
}

}  // namespace tovrel::native
