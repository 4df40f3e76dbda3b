#pragma once

#include <mutex>

namespace tovrel::app {

/// A hold on the application's one main lock, which its components share. A `…Locked` method takes it as proof. It is
/// never held across a call into a source, FFmpeg or the settings file, nor while waiting for a task.
using MainLock = std::unique_lock<std::mutex>;

}  // namespace tovrel::app
