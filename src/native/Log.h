#pragma once

#include <QString>
#include <cstdio>

namespace tovrel::native {

/// Writes one line to standard error, in one piece.
inline void logLine(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stderr);
}

}  // namespace tovrel::native
