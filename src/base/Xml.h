#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

/// The little XML that devices on the local network speak. Attributes and namespaces are of no interest there.
namespace tovrel::inline base::xml {

struct Element {
    /// The last child of that name; an empty element when there is none.
    const Element& operator[](std::string_view childName) const;

    /// Without its namespace prefix.
    std::string name;
    /// The character data directly inside the element, untrimmed.
    std::string text;
    std::vector<Element> children;
};

/// The document's root. Fails on malformed XML and on absurdly deep nesting; never expands a declared entity.
Result<Element> Parse(std::string_view document);

/// The text as character data or as an attribute's value. What XML cannot hold becomes U+FFFD.
std::string Escape(std::string_view text);

}  // namespace tovrel::inline base::xml
