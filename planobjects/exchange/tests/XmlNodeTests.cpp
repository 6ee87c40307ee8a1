// The node wrapper over small documents: finding by exact name past blank
// text and comments, steps onto nodes that are no elements, attribute reads
// in both decimal marks under both languages, and the order of its checks.
#include "TestFiles.h"
#include "exchange/XmlDocument.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>

namespace osgard::test {

namespace {

// Hands back the parsed document for the test to hold. The checks are EXPECT, not ASSERT, because
// ASSERT cannot be used in a function that returns a value.
kv::ComPtr<IXMLDOMDocument> Parse(const std::u16string& text)
{
    kv::ComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IXMLDOMDocument::iid, doc.PutVoid()), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR xml = SysAllocString(text.c_str());
    doc->loadXML(xml, &ok);
    // loadXML takes the string as an input, so it stays with the caller and is freed here.
    SysFreeString(xml);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return doc;
}

// The holder is gone when this returns, while the tests go on using the wrapper, so a CXmlNode has
// to stay usable without the CXmlDocument it came from.
CXmlNode Root(const kv::ComPtr<IXMLDOMDocument>& doc, const char16_t* name)
{
    CXmlDocument holder;
    holder.Attach(doc.Get());
    CXmlNode root;
    EXPECT_EQ(holder.SelectNode(name, &root), S_OK);
    return root;
}

std::u16string Attr(const CXmlNode& node, const char16_t* name)
{
    BSTR text = nullptr;
    // The marker sets a missing attribute apart from one that is present but empty, which gives an
    // empty string.
    if (node.GetAttribute(name, &text) != S_OK)
        return u"<none>";
    std::u16string s(text, kv::StrLen(text));
    SysFreeString(text);
    return s;
}

}  // namespace

TEST(XmlNode, FindsByExactNamePastTextAndComments)
{
    // The line breaks matter: they are text nodes between the elements, which the searches must
    // pass over and the single steps land on.
    auto doc = Parse(u"<R>\n  <!-- forms -->\n  <Form n=\"1\"/>\n  <Form n=\"2\"/>\n</R>");
    CXmlNode root = Root(doc, u"R");
    CXmlNode first, second, marker;
    ASSERT_EQ(root.FindChild(u"Form", &first), S_OK);
    EXPECT_EQ(Attr(first, u"n"), u"1");
    ASSERT_EQ(first.FindNextSibling(u"Form", &second), S_OK);
    EXPECT_EQ(Attr(second, u"n"), u"2");
    // The marker starts on a known element, so after a failed search reading "1" shows that the
    // output was not touched.
    marker = first;
    EXPECT_EQ(second.FindNextSibling(u"Form", &marker), E_INVALIDARG);
    EXPECT_EQ(Attr(marker, u"n"), u"1") << "out unchanged";
    // Names are compared with their case: "form" does not find "Form".
    EXPECT_EQ(root.FindChild(u"form", &marker), E_INVALIDARG);
    EXPECT_EQ(Attr(marker, u"n"), u"1");
    CXmlNode back;
    ASSERT_EQ(second.FindPrevSibling(u"Form", &back), S_OK);
    EXPECT_EQ(Attr(back, u"n"), u"1");

    // Steps onto blank text answer S_OK with an empty wrapper.
    CXmlNode step = first;
    EXPECT_EQ(root.GetFirstChild(&step), S_OK);
    EXPECT_FALSE(step.IsValid());
    step = second;
    EXPECT_EQ(second.GetNextSibling(&step), S_OK);
    EXPECT_FALSE(step.IsValid());
    CXmlNode parent;
    ASSERT_EQ(first.GetParent(&parent), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(parent.GetName(&name), S_OK);
    EXPECT_EQ(std::u16string(name, kv::StrLen(name)), u"R");
    SysFreeString(name);
    // A Form element has no children at all. That is a different answer from landing on text:
    // E_INVALIDARG, with the output left as it was.
    CXmlNode none = first;
    EXPECT_EQ(first.GetFirstChild(&none), E_INVALIDARG);
    EXPECT_TRUE(none.IsValid());

    CXmlDocument holder;
    holder.Attach(doc.Get());
    // A root that is not there gives E_FAIL, whereas a child or sibling that is not there gives
    // E_INVALIDARG.
    EXPECT_EQ(holder.SelectNode(u"RavixExchange", &none), E_FAIL);
}

TEST(XmlNode, ReadsAttributesWhateverTheLanguage)
{
    // One attribute per form of text: decimal comma, decimal point, no number, digits followed by
    // letters, leading blanks with an exponent, empty, and a word that some parsers take for
    // infinity.
    auto doc = Parse(u"<R a=\"2,75\" b=\"2.75\" c=\"abc\" d=\"3abc\" e=\"  -12.5e1\" f=\"\" g=\"inf\"/>");
    CXmlNode root = Root(doc, u"R");
    struct Case {
        const char16_t* name;
        double real;
        int whole;
    };
    // The two reads differ on e: the real read uses the exponent and gives -125, while the integer
    // read stops at the point and gives -12. Text without a leading number gives 0 with S_OK, so a
    // caller cannot tell "abc" from a real zero by the result.
    const Case cases[] = {{u"a", 2.75, 2}, {u"b", 2.75, 2},   {u"c", 0, 0}, {u"d", 3, 3},
                          {u"e", -125, -12}, {u"f", 0, 0}, {u"g", 0, 0}};
    // Under each language both marks must read alike; a parser that followed the language would
    // cut one of them to 2.
    for (const char* language : {"ru", "en"}) {
        LanguageGuard guard(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + kv::ToUtf8(c.name));
            // Both start at -1, so an expected 0 must really have been written.
            double real = -1;
            int whole = -1;
            ASSERT_EQ(root.GetAttributeAsDouble(c.name, &real), S_OK);
            EXPECT_DOUBLE_EQ(real, c.real);
            ASSERT_EQ(root.GetAttributeAsInt(c.name, &whole), S_OK);
            EXPECT_EQ(whole, c.whole);
        }
    }
    // An attribute that is missing fails and leaves the caller's value, unlike the empty one,
    // which reads as 0.
    double kept = 7;
    EXPECT_EQ(root.GetAttributeAsDouble(u"missing", &kept), E_INVALIDARG);
    EXPECT_EQ(kept, 7);
    EXPECT_EQ(Attr(root, u"f"), u"");
}

TEST(XmlNode, ChecksArgumentsBeforeTheWrapper)
{
    // The wrapper named empty holds no node, so the first group of calls has two faults at once.
    // E_POINTER shows that the argument is checked first; with good arguments the same calls give
    // E_FAIL for the missing node.
    CXmlNode empty, out;
    BSTR text = nullptr;
    double real = 0;
    int whole = 0;
    EXPECT_EQ(empty.GetFirstChild(nullptr), E_POINTER);
    EXPECT_EQ(empty.FindChild(nullptr, &out), E_POINTER);
    EXPECT_EQ(empty.FindChild(u"Form", nullptr), E_POINTER);
    EXPECT_EQ(empty.GetAttribute(u"a", nullptr), E_POINTER);
    EXPECT_EQ(empty.GetAttributeAsDouble(u"a", nullptr), E_POINTER);
    EXPECT_EQ(empty.GetName(nullptr), E_POINTER);
    EXPECT_EQ(empty.GetFirstChild(&out), E_FAIL);
    EXPECT_EQ(empty.FindChild(u"Form", &out), E_FAIL);
    EXPECT_EQ(empty.GetAttribute(u"a", &text), E_FAIL);
    EXPECT_EQ(empty.GetAttributeAsDouble(u"a", &real), E_FAIL);
    EXPECT_EQ(empty.GetAttributeAsInt(u"a", &whole), E_FAIL);
    EXPECT_EQ(empty.Attach(nullptr), E_POINTER);

    // Copies: a valid source gives a second valid wrapper on the same
    // element; an empty source clears the target.
    auto doc = Parse(u"<R a=\"x\">text</R>");
    CXmlNode root = Root(doc, u"R");
    CXmlNode copy(root);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(Attr(copy, u"a"), u"x");
    EXPECT_TRUE(root.IsValid());
    copy = empty;
    EXPECT_FALSE(copy.IsValid());
    // A node that is no element leaves the wrapper empty.
    kv::ComPtr<IXMLDOMNode> textNode;
    // The first child of R is the text node "text", fetched from the raw node because the wrapper
    // would not hold it.
    root.Node()->get_firstChild(textNode.GetAddressOf());
    ASSERT_TRUE(textNode);
    // The target is filled again first, so the check below shows that a failed Attach drops the
    // old element rather than keeping it.
    copy = root;
    EXPECT_EQ(copy.Attach(textNode.Get()), E_FAIL);
    EXPECT_FALSE(copy.IsValid());
}

}  // namespace osgard::test
