#pragma once

#include <vector>

#include "app/playback/seek/SpanPreparer.h"

namespace tovrel::app {

/// The times of the twelve preview cards.
std::vector<double> PreviewTimes(double duration);

/// Reports the cards' times, prepares and reports each card, tries the failed ones again now and then, and keeps the
/// ready ones pinned. Returns when the session ends.
void KeepPreviewPoints(const SeekSession& session, const SpanPreparer& preparer);

}  // namespace tovrel::app
