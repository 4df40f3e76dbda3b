#pragma once

#include <QByteArray>

namespace tovrel::native {

/// The strip always spans this much of the file.
constexpr double kWaveformSpan = 30;
/// The loudest a peak can be.
constexpr double kFullPeak = 32768;

/// The loudest of the peaks, little-endian 16-bit values `rate` a second from `start`, that lie in [from, to); 0 where
/// there are none.
int loudestPeak(const QByteArray& peaks, double start, double rate, double from, double to);

/// The media time under x in a strip of the given width whose left edge shows `origin`, within the file.
double waveformTime(double origin, double x, double width, double duration);

}  // namespace tovrel::native
