#pragma once

namespace tovrel::stream {

/// How soon a block is needed, most urgent first.
enum class Priority {
    /// What a player needs now, and start-up probes.
    Urgent,
    /// A player's read-ahead, and the full download.
    Ahead,
    /// Captures: previews, scene scans, thumbnails, clips.
    Warm,
    /// Preloads, file downloads and the waveform.
    Background,
};

}  // namespace tovrel::stream
