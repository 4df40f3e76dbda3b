/*
 * Puts the action's name among its keys, replacing an `action` already there, and passes
 * `GoAction` compact JSON.
 */
#include "native/Action.h"

#include <QJsonDocument>

#include "native/Bridge.h"

namespace tovrel::native {

void TovrelSendAction(const QString& action, QJsonObject keys) {
    keys.insert("action", action);
    GoAction(QJsonDocument(keys).toJson(QJsonDocument::Compact).toStdString());
}

}  // namespace tovrel::native
