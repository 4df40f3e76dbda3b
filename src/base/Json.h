#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/Result.h"

/// JSON values that never throw. A record takes part through two functions in its own namespace:
///
///     json::Value ToJson(const Entry& entry);
///     Result<void> FromJson(const json::Value& value, Entry& entry);  // see base/JsonReader.h
namespace tovrel::inline base::json {

class Value;
struct Member;

using Array = std::vector<Value>;

/// Members in the order in which they were added: `json::Object{{"text", text}, {"entries", entries}}`.
class Object {
public:
    Object();
    Object(std::initializer_list<Member> members);
    explicit Object(std::vector<Member> members);

    /// Null when absent. Of repeated keys the last one counts.
    const Value* Find(std::string_view key) const;
    void Set(std::string_view key, Value value);

    const std::vector<Member>& members() const { return members_; }

private:
    std::vector<Member> members_;
};

class Value {
public:
    /// An integer is unsigned only when it is too large to be signed.
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

    Value(std::nullptr_t = nullptr);
    Value(const char* text);
    Value(std::string_view text);
    Value(std::string text);
    Value(Array array);
    Value(Object object);

    template <typename Number>
        requires std::is_arithmetic_v<Number> Value(Number number) {
            if constexpr (std::is_same_v<Number, bool>) {
                storage_.emplace<bool>(number);
            } else if constexpr (std::is_floating_point_v<Number>) {
                storage_.emplace<double>(number);
            } else if (std::in_range<std::int64_t>(number)) {
                storage_.emplace<std::int64_t>(number);
            } else {
                storage_.emplace<std::uint64_t>(number);
            }
        }

    template <typename Record, typename = decltype(ToJson(std::declval<const Record&>()))>
    Value(const Record& record) : Value(ToJson(record)) {}

    template <typename Element>
    Value(const std::vector<Element>& elements) : Value(Array(elements.begin(), elements.end())) {}

    // Out of line, because they are large and would be compiled into every user.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    const Storage& storage() const { return storage_; }

    /// Null when the value is of another type.
    template <typename Type>
    const Type* Get() const {
        return std::get_if<Type>(&storage_);
    }

    bool IsNull() const { return Get<std::nullptr_t>(); }

    // Lenient access: a missing member is null, and a value of another type reads as empty.
    const Value& operator[](std::string_view key) const;
    const std::string& Text() const;
    const Array& Elements() const;
    double Number() const;
    bool IsTrue() const;

    /// Numbers compare by value, objects regardless of their order.
    friend bool operator==(const Value& a, const Value& b) { return Equal(a, b); }

private:
    static bool Equal(const Value& a, const Value& b);

    Storage storage_;
};

struct Member {
    std::string key;
    Value value;
};

/// Fails on anything but exactly one JSON value, and on absurdly deep nesting.
Result<Value> Parse(std::string_view text);

enum class Layout { Compact, Indented };

/// Invalid UTF-8 is replaced as by `ToValidUtf8`, and a number that is not finite becomes null.
std::string Encode(const Value& value, Layout layout = Layout::Compact);

}  // namespace tovrel::inline base::json
