#pragma once

#include <QJsonObject>

namespace tovrel::native {

/// A connection profile as the back end spells it. The interface passes it on unchecked.
using Profile = QJsonObject;

/// What has to happen for a saved source to open.
enum class Reconnection { AtOnce, AskForUrlLogin, AskForServerLogin };

/// A saved source carries no password: the back end has it when `remember` is set.
Reconnection reconnectionOf(const Profile& profile);
QString savedSourceTitle(const Profile& profile);
/// Whether the server dialog can show the profile.
bool isServerProfile(const Profile& profile);

}  // namespace tovrel::native
