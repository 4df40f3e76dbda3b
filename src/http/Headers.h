#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::http {

/// The header fields of a message, in order. Names compare regardless of their case.
class Headers {
public:
    struct Field {
        std::string name;
        std::string value;
    };

    Headers() = default;
    Headers(std::initializer_list<Field> fields) : fields_(fields) {}

    bool Has(std::string_view name) const;
    /// The first value of that name; empty when there is none.
    std::string Get(std::string_view name) const;
    /// Every value of that name.
    std::vector<std::string> GetAll(std::string_view name) const;

    void Add(std::string_view name, std::string_view value);
    /// Replaces every field of that name.
    void Set(std::string_view name, std::string_view value);
    void Remove(std::string_view name);

    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

/// The value of an `Authorization` header with Basic credentials.
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace tovrel::http
