#pragma once

#include <QByteArray>
#include <QString>

namespace tovrel::native {

/// The body of an HTTP GET of the URL when the answer is 200, else empty. Blocks for up to `timeoutSeconds`: call it
/// off the main thread.
QByteArray fetchBody(const QString& url, int timeoutSeconds);

}  // namespace tovrel::native
