#pragma once

#include <string>

#include "app/Services.h"
#include "app/browse/Browser.h"
#include "base/Semaphore.h"

namespace tovrel::app {

/// Downloads and moves listed files. Each call runs on the caller's task and keeps the row's source open until it ends.
class Transfers {
public:
    Transfers(const Services& services, Browser& browser) : services_(services), browser_(browser) {}

    /// Copies the file into a new local one. What was copied before a failure stays there.
    Result<void> download(const Context& context, const Browser::Row& row, const std::string& destination);
    /// A destination that is not absolute is relative to the row's folder.
    Result<void> move(const Context& context, const Browser::Row& row, const std::string& destination);

private:
    static constexpr int kDownloadSlots = 2;

    const Services& services_;
    Browser& browser_;
    Semaphore downloads_{kDownloadSlots};
};

}  // namespace tovrel::app
