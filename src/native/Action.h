#pragma once

#include <QJsonObject>

namespace tovrel::native {

/// Sends one action to the back end. Returns once it has been handled or given to a task; its answers come later,
/// never during the call.
void TovrelSendAction(const QString& action, QJsonObject keys = {});

}  // namespace tovrel::native
