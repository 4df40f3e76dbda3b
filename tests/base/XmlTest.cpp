/*
 * Checks that XML is parsed into a tree of elements, that broken input is refused, and that text
 * is escaped for writing.
 */
#include "base/Xml.h"

#include "support/Test.h"

namespace tovrel {
namespace {

TEST(Xml, FindsElementsByLocalNameAndKeepsTheirTextAsWritten) {
    // Both children are named b once the prefix is gone, and indexing gives the second. Its text
    // leaves out that of its child c.
    const auto root = Must(xml::Parse("<s:a><u:b>1</u:b><b> x &amp; <![CDATA[<y>]]><c>inner</c></b></s:a>"));
    EXPECT_EQ(root.name, "a");
    EXPECT_EQ(root.children.at(0).name, "b");
    EXPECT_EQ(root["b"].text, " x & <y>");
    // A missing element reads as an empty one, so lookups can be chained without checks.
    EXPECT_EQ(root["absent"]["deeper"].text, "");
}

TEST(Xml, RefusesMalformedAndAbsurdDocuments) {
    // Well-formed, but nested 100,000 deep, so it is refused for its depth alone.
    std::string deep;
    for (const char* tag : {"<a>", "</a>"}) {
        for (int level = 0; level < 100'000; ++level) {
            deep += tag;
        }
    }
    for (const std::string& document : std::vector<std::string>{"", "text", "<a>", "<a></b>", deep}) {
        EXPECT_FALSE(xml::Parse(document)) << document.substr(0, 20);
    }
}

TEST(Xml, EscapesMarkupAndReplacesWhatItCannotHold) {
    // Tabs and line ends are written as references, because a parser would turn them into spaces
    // inside an attribute.
    EXPECT_EQ(xml::Escape("<é&'\">\t\r\n"), "&lt;é&amp;&#39;&#34;&gt;&#x9;&#xD;&#xA;");
    EXPECT_EQ(xml::Escape("a\x01\xff\uFFFE"), "a\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace tovrel
