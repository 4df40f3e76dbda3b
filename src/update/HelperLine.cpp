/*
 * Reads byte by byte, so that nothing after the line feed is consumed, and polls before each read
 * so that the context can end the wait.
 */
#include "update/HelperLine.h"

#include <unistd.h>

#include "base/Descriptor.h"

namespace tovrel::update {

Result<std::string> ReadLine(const Context& context, int descriptor, std::size_t limit) {
    std::string line;
    while (line.size() < limit && !line.ends_with('\n')) {
        TRY(Poll(context, descriptor, POLLIN));
        char byte = 0;
        // End of input and a read error both end the line without a line feed.
        if (RetryInterrupted([&] { return ::read(descriptor, &byte, 1); }) != 1) {
            break;
        }
        line.push_back(byte);
    }
    return line;
}

}  // namespace tovrel::update
