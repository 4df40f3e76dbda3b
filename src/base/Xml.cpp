/*
 * Turns XML into a plain tree of names, text and children, and escapes text for the way out. Parse
 * lets pugixml build its own tree, which Convert then copies node by node, so the result holds
 * nothing that belongs to the parser. Lookups in the tree yield an empty element for a missing
 * child, which lets them be chained without checks.
 */
#include "base/Xml.h"

#include <fmt/core.h>
#include <pugixml.hpp>

#include "base/Text.h"

namespace tovrel::inline base::xml {

namespace {

constexpr int kDepthLimit = 100;
constexpr std::string_view kReplacementCharacter = "\uFFFD";

Result<Element> Convert(const pugi::xml_node& node, int depth) {
    // Convert recurses once for each level, so the limit bounds the stack. The root counts as 1:
    // 100 levels pass, the 101st fails.
    if (depth > kDepthLimit) {
        return Fail("XML is nested too deeply");
    }
    const std::string_view name = node.name();
    const auto prefixed = Cut(name, ":");
    Element element{.name = std::string(prefixed ? prefixed->second : name)};
    for (const pugi::xml_node& child : node) {
        if (child.type() == pugi::node_element) {
            TRY_ASSIGN(Element converted, Convert(child, depth + 1));
            element.children.push_back(std::move(converted));
        } else {
            // Text around child elements is run together: "a<b/>c" gives "ac".
            element.text += child.value();
        }
    }
    return element;
}

}  // namespace

const Element& Element::operator[](std::string_view childName) const {
    static const Element kAbsent;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (child->name == childName) {
            return *child;
        }
    }
    return kAbsent;
}

Result<Element> Parse(std::string_view document) {
    pugi::xml_document tree;
    // Without parse_ws_pcdata, pugixml drops text that is only white space.
    const pugi::xml_parse_result parsed =
        tree.load_buffer(document.data(), document.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        return Fail(fmt::format("XML syntax error at byte {}: {}", parsed.offset, parsed.description()));
    }
    return Convert(tree.document_element(), 1);
}

std::string Escape(std::string_view text) {
    std::string escaped;
    for (const char byte : ToValidUtf8(text)) {
        switch (byte) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&#34;"; break;
            case '\'': escaped += "&#39;"; break;
            // As references these survive a parser's normalisation of line ends and attribute
            // values.
            case '\t': escaped += "&#x9;"; break;
            case '\n': escaped += "&#xA;"; break;
            case '\r': escaped += "&#xD;"; break;
            default:
                // The cast matters where char is signed: bytes of multi-byte characters would be
                // negative and count as control characters.
                escaped += static_cast<unsigned char>(byte) < ' ' ? kReplacementCharacter : std::string_view(&byte, 1);
        }
    }
    // Both are valid UTF-8 but not XML characters. They span several bytes, so the loop above
    // cannot catch them.
    return ReplaceAll(ReplaceAll(escaped, "\uFFFE", kReplacementCharacter), "\uFFFF", kReplacementCharacter);
}

}  // namespace tovrel::inline base::xml
