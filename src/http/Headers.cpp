/*
 * Keeps header fields in a plain list, so that their order and repeated names survive. Lookups go
 * through GetAll, which scans the whole list ignoring case and returns copies. Basic credentials
 * are built apart from the list.
 */
#include "http/Headers.h"

#include <fmt/core.h>

#include "base/Encoding.h"
#include "base/Text.h"

namespace tovrel::http {

bool Headers::Has(std::string_view name) const {
    return !GetAll(name).empty();
}

std::string Headers::Get(std::string_view name) const {
    const auto values = GetAll(name);
    return values.empty() ? "" : values.front();
}

std::vector<std::string> Headers::GetAll(std::string_view name) const {
    std::vector<std::string> values;
    for (const Field& field : fields_) {
        if (EqualIgnoringCase(field.name, name)) {
            values.push_back(field.value);
        }
    }
    return values;
}

void Headers::Add(std::string_view name, std::string_view value) {
    fields_.push_back({std::string(name), std::string(value)});
}

void Headers::Set(std::string_view name, std::string_view value) {
    // Add appends, so a replaced field moves to the end of the list.
    Remove(name);
    Add(name, value);
}

void Headers::Remove(std::string_view name) {
    std::erase_if(fields_, [name](const Field& field) { return EqualIgnoringCase(field.name, name); });
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
    // The first colon ends the user name, which therefore cannot contain one itself.
    return "Basic " + EncodeBase64(fmt::format("{}:{}", user, password));
}

}  // namespace tovrel::http
