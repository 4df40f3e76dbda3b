#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"

// Strict decoding: a value of the wrong type is an error, as are 1.5 for an integer and -1 for an unsigned one.
namespace tovrel::inline base::json {

Result<void> FromJson(const Value& value, bool& target);
Result<void> FromJson(const Value& value, double& target);
Result<void> FromJson(const Value& value, std::string& target);
Result<void> FromJson(const Value& value, Value& target);

template <typename Integer>
    requires std::is_integral_v<Integer> Result<void> FromJson(const Value& value, Integer& target) {
        const auto take = [&target](const auto* number) {
            const bool fits = number && std::in_range<Integer>(*number);
            target = fits ? static_cast<Integer>(*number) : target;
            return fits;
        };
        if (!take(value.Get<std::int64_t>()) && !take(value.Get<std::uint64_t>())) {
            return Fail("expected an integer in range");
        }
        return {};
    }

/// A null element stays empty.
template <typename Element>
Result<void> FromJson(const Value& value, std::vector<Element>& target) {
    if (!value.Get<Array>()) {
        return Fail("expected an array");
    }
    target.clear();
    for (const Value& element : value.Elements()) {
        Element& decoded = target.emplace_back();
        if (!element.IsNull()) {
            TRY(FromJson(element, decoded));
        }
    }
    return {};
}

template <typename Type>
Result<void> FromJson(const Value& value, std::optional<Type>& target) {
    return FromJson(value, target.emplace());
}

/// Decodes the members of an object and keeps the first error. A missing or null member leaves its target as it is, and
/// unknown members are ignored:
///
///     return json::Reader(value).Read("name", entry.name).Read("size", entry.size).Finish();
class Reader {
public:
    explicit Reader(const Value& value);

    template <typename Type>
    Reader& Read(std::string_view key, Type& target) {
        if (const Value& member = value_[key]; result_ && !member.IsNull()) {
            Record(key, FromJson(member, target));
        }
        return *this;
    }

    Result<void> Finish() const { return result_; }

private:
    void Record(std::string_view key, const Result<void>& result);

    const Value& value_;
    Result<void> result_;
};

/// Parses a text and decodes it into a fresh record.
template <typename Record>
Result<Record> Decode(std::string_view text) {
    TRY_ASSIGN(const Value value, Parse(text));
    Record record{};
    TRY(FromJson(value, record));
    return record;
}

}  // namespace tovrel::inline base::json
