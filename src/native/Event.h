#pragma once

#include <QJsonArray>
#include <QJsonObject>

namespace tovrel::native {

/// An event of the back end, or a record inside one. A key that is missing or of the wrong kind reads as empty, 0 or
/// false.
class Event {
public:
    Event() = default;
    explicit Event(QJsonObject json) : json_(std::move(json)) {}

    QString type() const { return text("type"); }

    bool has(const char* key) const { return json_.contains(QLatin1String(key)); }
    QString text(const char* key) const { return value(key).toString(); }
    bool flag(const char* key) const { return value(key).toBool(); }
    double number(const char* key) const { return value(key).toDouble(); }
    /// For sizes and indexes, and for the counters that match replies to requests.
    qint64 integer(const char* key) const { return value(key).toInteger(); }
    QJsonArray list(const char* key) const { return value(key).toArray(); }
    QJsonObject object(const char* key) const { return value(key).toObject(); }

    const QJsonObject& json() const { return json_; }

private:
    QJsonValue value(const char* key) const { return json_.value(QLatin1String(key)); }

    QJsonObject json_;
};

}  // namespace tovrel::native
