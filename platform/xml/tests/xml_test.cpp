// The XML layer: encodings, the tree, attributes, serialisation and refusals.
#include <kvxml/xml.h>

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace kv::xml::test {

// Drives the XML layer through its public calls: bytes or UTF-16 text become a Document, and free
// functions then read or change it through Node handles. Document::Parse follows the encoding
// named in the bytes, while ParseText takes text already decoded. A refused input shows as a null
// document with a message in the error string. The later tests fix what happens to entities and
// outside files, where an input may be refused but must not pull in foreign content.
TEST(Xml, ReadsWindows1251AndUtf8Alike)
{
    // "Меню" in windows-1251 and in UTF-8.
    std::string cp1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><P Name=\"\xCC\xE5\xED\xFE\"/>";
    std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><P Name=\"Меню\"/>";
    // Both inputs must meet in the same UTF-16 value: the first letter is the single byte CC in
    // windows-1251 and the pair D0 9C in UTF-8, and both decode to U+041C.
    for (const std::string& bytes : {cp1251, utf8}) {
        auto doc = Document::Parse(bytes);
        ASSERT_TRUE(doc) << bytes;
        EXPECT_EQ(Attribute(doc->RootElement(), u"Name"), std::u16string(u"Меню"));
    }
}

TEST(Xml, WalksChildrenByTag)
{
    auto doc = Document::ParseText(u"<R><A i='1'/><!-- c --><B/><A i='2'/>text</R>");
    ASSERT_TRUE(doc);
    Node root = FirstChildElement(doc->DocumentNode());
    EXPECT_EQ(Name(root), u"R");
    Node a = FirstChildElement(root, u"A");
    // The tag filter steps over the comment and B to reach the second A; without a tag, the next
    // line stops at B, still skipping the comment.
    EXPECT_EQ(Attribute(NextSiblingElement(a, u"A"), u"i"), std::u16string(u"2"));
    EXPECT_EQ(Name(NextSiblingElement(a)), u"B");
    EXPECT_EQ(ChildElements(root).size(), 3u);
    EXPECT_EQ(Parent(a), root);
    EXPECT_FALSE(Attribute(a, u"missing"));
}

TEST(Xml, EditsAndRendersElements)
{
    auto doc = Document::ParseText(u"<R><A/></R>");
    Node root = doc->RootElement();
    // The last argument picks the place: with 1, First lands ahead of the existing A, and with 0,
    // Last goes to the end.
    Node first = doc->AppendElement(root, u"First", 1);
    Node last = doc->AppendElement(root, u"Last", 0);
    SetAttribute(last, u"v", u"a<b&\"c\"");
    SetText(first, u"x & y");
    Node parsed = doc->AppendParsed(root, u"<P Name='n'><Q/></P>", 0);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Markup(root),
              u"<R><First>x &amp; y</First><A/><Last v=\"a&lt;b&amp;&quot;c&quot;\"/><P Name=\"n\"><Q/></P></R>");
    EXPECT_EQ(Text(first), u"x & y");
    EXPECT_TRUE(RemoveAttribute(last, u"v"));
    EXPECT_FALSE(RemoveAttribute(last, u"v"));
    doc->Remove(first);
    EXPECT_EQ(Name(FirstChildElement(root)), u"A");
    EXPECT_EQ(Name(first), u"First");  // still readable: the document keeps it
    // A fragment that does not parse yields an empty node instead of a partial subtree.
    EXPECT_FALSE(doc->AppendParsed(root, u"<broken", 0));
}

TEST(Xml, RefusesMalformedText)
{
    // In turn: no content, an unclosed element, a mismatched end tag, no root element, and a
    // repeated attribute.
    for (const char16_t* text : {u"", u"<a>", u"<a></b>", u"text only", u"<a x='1' x='2'/>"}) {
        std::string error;
        EXPECT_FALSE(Document::ParseText(text, &error)) << kv::ToUtf8(text);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Xml, NeverReadsExternalEntities)
{
    std::string path = ::testing::TempDir() + "kvxml_secret.txt";
    { std::ofstream(path) << "secret"; }
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY e SYSTEM \"file://" + path +
                       "\">]><R a=\"1\">&e;</R>";
    auto doc = Document::Parse(text);
    // Either outcome passes: the document may be refused, but if it parses, the file's content
    // must not appear in the text.
    if (doc) {
        EXPECT_EQ(Text(doc->RootElement()).find(u"secret"), std::u16string::npos);
    }
    // Here the file is named as an external DTD. The document must still parse, and the root must
    // come out unchanged.
    std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE R SYSTEM \"file://" + path + "\"><R/>";
    auto withDtd = Document::Parse(dtd);
    ASSERT_TRUE(withDtd);
    EXPECT_EQ(Markup(withDtd->RootElement()), u"<R/>");
    std::remove(path.c_str());
}

// Nested entities grow without bound (libxml2 expands them in attribute
// values whatever the options say): any declaration of one is refused where
// it stands, so a bomb costs no more than reading its declarations, and
// libxml2 prints nothing of its own on stderr.
TEST(Xml, RefusesEntityDeclarationsAndPrintsNothing)
{
    // Each level holds ten references to the one below, so the 15 characters of e0 would become 15
    // * 10^12 characters at e12 if expanded.
    std::string bomb = "<!DOCTYPE P [<!ENTITY e0 \"lollollollollol\">";
    for (int level = 1; level <= 12; ++level) {
        const std::string previous = "&e" + std::to_string(level - 1) + ";";
        std::string value;
        for (int i = 0; i < 10; ++i)
            value += previous;
        bomb += "<!ENTITY e" + std::to_string(level) + " \"" + value + "\">";
    }
    bomb += "]><P a=\"&e12;\">&e12;</P>";
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {bomb, false},
        {"<!DOCTYPE P [<!ENTITY x \"y\">]><P a=\"&x;\"/>", false},
        {"<!DOCTYPE P [<!ENTITY % p \"<!ENTITY x 'y'>\"> %p;]><P/>", false},
        {"<!DOCTYPE P [<!ELEMENT P ANY>]><P a=\"&amp;&lt;\"/>", true},
        {"<P a=\"&quot;\">&#1046;</P>", true},
        {"<P>&undeclared;</P>", false},
    };
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    // Flushing first keeps text buffered earlier out of the capture. The swap is made on the
    // descriptor, so output written by library code is caught as well.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(captured), STDERR_FILENO);
    for (const auto& c : cases) {
        std::string error;
        const bool parsed = Document::Parse(c.text, &error) != nullptr;
        EXPECT_EQ(parsed, c.accepted) << c.text.substr(0, 80) << ": " << error;
        EXPECT_EQ(error.empty(), c.accepted) << c.text.substr(0, 80);
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The temporary file and the redirected descriptor share one file offset, so a position of 0
    // means nothing was written to stderr.
    EXPECT_EQ(std::ftell(captured), 0L);
    std::fclose(captured);
}

}  // namespace kv::xml::test
