/*
 * Parses each line that ends in a newline, so "1\n2" yields only 1, and a malformed line goes to
 * Must.
 */
#include "support/JsonLines.h"

#include "base/Text.h"
#include "support/Must.h"

namespace tovrel::inline support {

std::vector<json::Value> ReadJsonLines(std::string_view record) {
    auto lines = Split(record, "\n");
    lines.pop_back();
    std::vector<json::Value> values;
    for (const std::string_view line : lines) {
        values.push_back(Must(json::Parse(line)));
    }
    return values;
}

}  // namespace tovrel::inline support
