#include "base/Json.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ranges>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/Text.h"

namespace tovrel::inline base::json {

namespace {

constexpr std::size_t kDeepestNesting = 200;

/// Builds a value from the parser's callbacks.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    Result<Value> Take() { return std::move(result_); }

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(std::int64_t value) override { return Add(value); }
    bool number_unsigned(std::uint64_t value) override { return Add(value); }
    bool number_float(double value, const std::string&) override { return Add(value); }
    bool string(std::string& value) override { return Add(std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(std::vector<Member>()); }
    bool start_array(std::size_t) override { return Open(Array()); }

    bool key(std::string& key) override {
        std::get<std::vector<Member>>(open_.back()).push_back({std::move(key), nullptr});
        return true;
    }

    bool end_object() override { return Add(Object(Close<std::vector<Member>>())); }
    bool end_array() override { return Add(Close<Array>()); }

    // The library's message quotes the input, which may hold a password.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) override {
        result_ = Fail(fmt::format("invalid JSON at byte {}", position));
        return false;
    }

private:
    using Container = std::variant<Array, std::vector<Member>>;

    bool Open(Container container) {
        if (open_.size() == kDeepestNesting) {
            result_ = Fail("JSON is nested too deeply");
            return false;
        }
        open_.push_back(std::move(container));
        return true;
    }

    template <typename Closed>
    Closed Close() {
        Closed closed = std::get<Closed>(std::move(open_.back()));
        open_.pop_back();
        return closed;
    }

    bool Add(Value value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (auto* array = std::get_if<Array>(&open_.back())) {
            array->push_back(std::move(value));
        } else {
            std::get<std::vector<Member>>(open_.back()).back().value = std::move(value);
        }
        return true;
    }

    std::vector<Container> open_;
    Result<Value> result_;
};

struct ToLibrary {
    using Json = nlohmann::ordered_json;

    Json operator()(const auto& scalar) const { return scalar; }
    Json operator()(const std::string& text) const { return ToValidUtf8(text); }

    Json operator()(const Array& array) const {
        Json::array_t converted;
        converted.reserve(array.size());
        for (const Value& element : array) {
            converted.push_back(std::visit(*this, element.storage()));
        }
        return converted;
    }

    Json operator()(const Object& object) const {
        Json::object_t converted;
        converted.reserve(object.members().size());
        for (const auto& [key, value] : object.members()) {
            converted[ToValidUtf8(key)] = std::visit(*this, value.storage());
        }
        return converted;
    }
};

/// The compact text, written straight from the value: the library would first make a copy of its own.
class Writer {
public:
    std::string Take() { return std::move(out_); }

    void operator()(std::nullptr_t) { out_ += "null"; }
    void operator()(bool flag) { out_ += flag ? "true" : "false"; }
    void operator()(std::int64_t number) { Append(fmt::format_int(number)); }
    void operator()(std::uint64_t number) { Append(fmt::format_int(number)); }

    void operator()(double number) {
        if (!std::isfinite(number)) {
            out_ += "null";
            return;
        }
        char digits[32];
        const std::string_view written(digits, fmt::format_to_n(digits, sizeof digits, "{}", number).out);
        out_ += written;
        // As the library writes it, a whole number keeps its point.
        if (written.find_first_of(".e") == std::string_view::npos) {
            out_ += ".0";
        }
    }

    void operator()(const std::string& text) { String(text); }

    void operator()(const Array& array) {
        out_ += '[';
        for (const Value& element : array) {
            if (&element != array.data()) {
                out_ += ',';
            }
            std::visit(*this, element.storage());
        }
        out_ += ']';
    }

    void operator()(const Object& object) {
        const std::vector<Member>& members = object.members();
        out_ += '{';
        bool first = true;
        for (std::size_t index = 0; index < members.size(); ++index) {
            // A repeated key is written once, where it first stands, with the value that counts: the last.
            const std::string& key = members[index].key;
            const auto earlier = members.begin() + static_cast<std::ptrdiff_t>(index);
            if (std::any_of(members.begin(), earlier, [&](const Member& member) { return member.key == key; })) {
                continue;
            }
            const auto last =
                std::find_if(members.rbegin(), members.rend(), [&](const Member& member) { return member.key == key; });
            if (!std::exchange(first, false)) {
                out_ += ',';
            }
            String(key);
            out_ += ':';
            std::visit(*this, last->value.storage());
        }
        out_ += '}';
    }

private:
    void Append(const fmt::format_int& number) { out_.append(number.data(), number.size()); }

    void String(std::string_view text) {
        const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const std::string valid = ascii || IsValidUtf8(text) ? std::string() : ToValidUtf8(text);
        if (!valid.empty()) {
            text = valid;
        }
        out_ += '"';
        // Runs that need no escape are copied whole.
        std::size_t plain = 0;
        for (std::size_t index = 0; index < text.size(); ++index) {
            const auto character = static_cast<unsigned char>(text[index]);
            if (character >= 0x20 && character != '"' && character != '\\') {
                continue;
            }
            out_.append(text.substr(plain, index - plain));
            plain = index + 1;
            switch (character) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default: fmt::format_to(std::back_inserter(out_), "\\u{:04x}", character);
            }
        }
        out_.append(text.substr(plain));
        out_ += '"';
    }

    std::string out_;
};

template <typename Type>
const Type& OrEmpty(const Type* value) {
    static const Type kEmpty;
    return value ? *value : kEmpty;
}

bool Includes(const Object& whole, const Object& part) {
    return std::ranges::all_of(part.members(), [&](const Member& member) {
        const Value* found = whole.Find(member.key);
        return found && *found == member.value;
    });
}

}  // namespace

Object::Object() = default;
Object::Object(std::initializer_list<Member> members) : members_(members) {}
Object::Object(std::vector<Member> members) : members_(std::move(members)) {}

const Value* Object::Find(std::string_view key) const {
    const auto found = std::ranges::find(members_.rbegin(), members_.rend(), key, &Member::key);
    return found == members_.rend() ? nullptr : &found->value;
}

void Object::Set(std::string_view key, Value value) {
    if (const Value* present = Find(key)) {
        *const_cast<Value*>(present) = std::move(value);
    } else {
        members_.push_back({std::string(key), std::move(value)});
    }
}

Value::Value(std::nullptr_t) {}
Value::Value(const char* text) : storage_(std::string(text)) {}
Value::Value(std::string_view text) : storage_(std::string(text)) {}
Value::Value(std::string text) : storage_(std::move(text)) {}
Value::Value(Array array) : storage_(std::move(array)) {}
Value::Value(Object object) : storage_(std::move(object)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

const Value& Value::operator[](std::string_view key) const {
    return OrEmpty(OrEmpty(Get<Object>()).Find(key));
}

const std::string& Value::Text() const {
    return OrEmpty(Get<std::string>());
}

const Array& Value::Elements() const {
    return OrEmpty(Get<Array>());
}

double Value::Number() const {
    if (const auto* integer = Get<std::int64_t>()) {
        return static_cast<double>(*integer);
    }
    if (const auto* large = Get<std::uint64_t>()) {
        return static_cast<double>(*large);
    }
    return Get<double>() ? *Get<double>() : 0;
}

bool Value::IsTrue() const {
    return Get<bool>() && *Get<bool>();
}

bool Value::Equal(const Value& a, const Value& b) {
    const auto equal = []<typename A, typename B>(const A& left, const B& right) {
        if constexpr (std::is_same_v<A, Object> && std::is_same_v<B, Object>) {
            return Includes(left, right) && Includes(right, left);
        } else if constexpr (std::is_same_v<A, B>) {
            return left == right;
        } else if constexpr (std::is_same_v<A, double> && std::is_same_v<B, std::int64_t>) {
            return left == static_cast<double>(right);
        } else {
            return false;
        }
    };
    return b.Get<double>() ? std::visit(equal, b.storage_, a.storage_) : std::visit(equal, a.storage_, b.storage_);
}

Result<Value> Parse(std::string_view text) {
    // The library takes a zero byte for the end of the input.
    if (const auto zero = text.find('\0'); zero != text.npos) {
        return Fail(fmt::format("invalid JSON at byte {}", zero + 1));
    }
    Builder builder;
    nlohmann::json::sax_parse(text, &builder);
    return builder.Take();
}

std::string Encode(const Value& value, Layout layout) {
    if (layout == Layout::Indented) {
        return std::visit(ToLibrary(), value.storage()).dump(2);
    }
    Writer writer;
    std::visit(writer, value.storage());
    return writer.Take();
}

}  // namespace tovrel::inline base::json
