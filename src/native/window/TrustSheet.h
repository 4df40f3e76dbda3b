#pragma once

#include <memory>

#include "native/Event.h"
#include "native/widgets/Sheet.h"

namespace tovrel::native {

/// The question for a `trust` event: whether to accept an SSH server's unknown key. A yes connects again with it.
std::unique_ptr<Sheet> trustSheet(const Event& trust);

}  // namespace tovrel::native
