/*
 * Joins a name onto the source or build folder, both fixed by macros at compile time.
 */
#include "support/BuildTree.h"

#include "base/Path.h"

namespace tovrel::inline support {

std::string SourcePath(std::string_view name) {
    return path::Join(TOVREL_SOURCE_DIR, name);
}

std::string BuiltPath(std::string_view name) {
    return path::Join(TOVREL_BINARY_DIR, name);
}

}  // namespace tovrel::inline support
