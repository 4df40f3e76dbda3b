#include "base/JsonReader.h"

namespace tovrel::inline base::json {

Result<void> FromJson(const Value& value, bool& target) {
    if (!value.Get<bool>()) {
        return Fail("expected true or false");
    }
    target = value.IsTrue();
    return {};
}

Result<void> FromJson(const Value& value, double& target) {
    if (!value.Get<double>() && !value.Get<std::int64_t>() && !value.Get<std::uint64_t>()) {
        return Fail("expected a number");
    }
    target = value.Number();
    return {};
}

Result<void> FromJson(const Value& value, std::string& target) {
    if (!value.Get<std::string>()) {
        return Fail("expected a text");
    }
    target = value.Text();
    return {};
}

Result<void> FromJson(const Value& value, Value& target) {
    target = value;
    return {};
}

Reader::Reader(const Value& value) : value_(value) {
    if (!value.Get<Object>()) {
        result_ = Fail("expected an object");
    }
}

void Reader::Record(std::string_view key, const Result<void>& result) {
    if (!result) {
        result_ = Fail(result.error().Wrap(std::string(key) + ": "));
    }
}

}  // namespace tovrel::inline base::json
