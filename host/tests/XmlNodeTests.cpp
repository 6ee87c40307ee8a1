// The host's XML node objects: typed attributes with defaults, walking and
// moving, building children and rendering them.
#include "XmlNode.h"

#include <gtest/gtest.h>
#include <kvcom/guid.h>
#include <kvcom/text.h>

namespace kvhost::test {
namespace {

// The interface takes non-const strings although the tests pass literals. The cast holds only as
// long as the called method does not write through the pointer.
LPWSTR W(const char16_t* s) { return const_cast<LPWSTR>(s); }

// Parsing yields a document node, and the root element is its first child. The document pointer is
// released on return, so the element must stay usable without it. If parsing fails the result is
// null, which callers have to check.
kv::ComPtr<IXmlNodeElement> Root(std::u16string_view text)
{
    kv::ComPtr<IXmlNodeElement> document, root;
    EXPECT_EQ(ParseXmlText(text, &document), S_OK);
    if (document)
        document->GetFirstChildElement(nullptr, &root);
    return root;
}

TEST(XmlNode, TypedAttributesReadWithDefaults)
{
    auto e = Root(uR"(<E I="42" Neg=" -7 " Bad="4x" Big="99999999999" G="{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}" BadG="{xyz}" D="2.5"/>)");
    ASSERT_TRUE(e);
    // A missing attribute gives the default with S_OK; one that cannot be read gives the default
    // too, but with E_INVALIDARG. Blanks around a number are accepted, while trailing letters, a
    // fraction and a value beyond the int range (99999999999 against 2147483647) are refused and
    // not cut down.
    struct IntCase {
        const char16_t* name;
        HRESULT result;
        int value;
    } ints[] = {{u"I", S_OK, 42}, {u"Neg", S_OK, -7}, {u"Missing", S_OK, 5}, {u"Bad", E_INVALIDARG, 5},
                {u"Big", E_INVALIDARG, 5}, {u"D", E_INVALIDARG, 5}};
    for (const IntCase& c : ints) {
        // Starts at 0, so the expected 5 shows that the default is written even when the call
        // fails.
        int value = 0;
        EXPECT_EQ(e->GetAttributeAsInt(W(c.name), 5, &value), c.result) << kv::ToUtf8(c.name);
        EXPECT_EQ(value, c.value) << kv::ToUtf8(c.name);
    }
    const GUID fallback = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    struct GuidCase {
        const char16_t* name;
        HRESULT result;
        GUID value;
    } guids[] = {{u"G", S_OK, kv::MakeGuid("023836DF-9BFC-11D5-ADD0-DE5A33A3780D")},
                 {u"Missing", S_OK, fallback},
                 {u"BadG", E_INVALIDARG, fallback}};
    for (const GuidCase& c : guids) {
        GUID value{};
        EXPECT_EQ(e->GetAttributeAsGuid(W(c.name), fallback, &value), c.result) << kv::ToUtf8(c.name);
        EXPECT_EQ(value, c.value) << kv::ToUtf8(c.name);
    }
    double d = 0;
    EXPECT_EQ(e->GetAttributeAsDouble(W(u"D"), 1, &d), S_OK);
    EXPECT_EQ(d, 2.5);
    kv::Bstr missing;
    // The plain getter has no default to fall back on, so here a missing attribute must show in
    // the result.
    EXPECT_NE(e->GetAttribute(W(u"Missing"), &missing), S_OK);
}

TEST(XmlNode, WrittenValuesReadBack)
{
    kv::ComPtr<IXmlNodeElement> document, types;
    ASSERT_EQ(CreateXmlDocument(&document), S_OK);
    ASSERT_EQ(document->CreateChildElement(W(u"Types"), 0, &types), S_OK);
    const GUID id = kv::MakeGuid("023836DF-9BFC-11D5-ADD0-DE5A33A3780D");
    for (const char16_t* name : {u"First", u"Second"}) {
        kv::ComPtr<IXmlNodeElement> type;
        ASSERT_EQ(types->CreateChildElement(W(u"Type"), 0, &type), S_OK);  // 0: after the others
        type->SetAttribute(W(u"Name"), W(name));
        type->SetAttributeAsInt(W(u"Flags"), -3);
        type->SetAttributeAsGuid(W(u"ID"), id);
        // 0.1 has no exact binary form, so the text must carry enough digits to give back the very
        // same double; the comparison below allows no tolerance.
        type->SetAttributeAsDouble(W(u"Width"), 0.1);
    }
    // The out pointer may be null when the caller does not need the new child.
    ASSERT_EQ(types->CreateChildElementFromXml(W(u"<Profile Name='P' Version='1'><Band/></Profile>"), 0, nullptr), S_OK);
    EXPECT_EQ(types->CreateChildElementFromXml(W(u"<Profile"), 0, nullptr), E_INVALIDARG);

    kv::ComPtr<IXmlNodeElement> type;
    ASSERT_EQ(types->GetFirstChildElement(W(u"Type"), &type), S_OK);
    kv::Bstr name;
    type->GetAttribute(W(u"Name"), &name);
    EXPECT_EQ(name.View(), u"First");
    // This moves `type` itself to the next match and returns no new node, so everything read
    // through it afterwards comes from the second element.
    ASSERT_EQ(type->MoveToNextSiblingElement(W(u"Type")), S_OK);
    int flags = 0;
    GUID read{};
    double width = 0;
    EXPECT_EQ(type->GetAttributeAsInt(W(u"Flags"), 0, &flags), S_OK);
    EXPECT_EQ(type->GetAttributeAsGuid(W(u"ID"), GUID{}, &read), S_OK);
    EXPECT_EQ(type->GetAttributeAsDouble(W(u"Width"), 0, &width), S_OK);
    EXPECT_EQ(flags, -3);
    EXPECT_EQ(read, id);
    EXPECT_EQ(width, 0.1);
    EXPECT_NE(type->MoveToNextSiblingElement(W(u"Type")), S_OK);  // stays on the second
    type->GetAttribute(W(u"Name"), &name);
    EXPECT_EQ(name.View(), u"Second");

    kv::ComPtr<IXmlNodeElement> profile;
    ASSERT_EQ(types->GetFirstChildElement(W(u"Profile"), &profile), S_OK);
    kv::Bstr xml;
    ASSERT_EQ(profile->GetXml(&xml), S_OK);
    // The text is rendered from the nodes and not kept as given: attributes written with single
    // quotes come back with double ones.
    EXPECT_EQ(xml.View(), u"<Profile Name=\"P\" Version=\"1\"><Band/></Profile>");

    kv::ComPtr<IEnumXmlNodeElement> all;
    ASSERT_EQ(types->GetChildElements(nullptr, &all), S_OK);
    int count = 0;
    all->GetCount(&count);
    // Two Type elements and one Profile. The malformed fragment refused above has left no child
    // behind.
    EXPECT_EQ(count, 3);
    ASSERT_EQ(types->RemoveChildElement(profile), S_OK);
    // After the first removal the node is no longer a child of `types`, so a second attempt is an
    // invalid argument.
    EXPECT_EQ(types->RemoveChildElement(profile), E_INVALIDARG);
    kv::Bstr gone;
    EXPECT_EQ(profile->GetName(&gone), S_OK);  // still readable after removal
}

TEST(XmlNode, MalformedTextIsRefusedWithAMessage)
{
    kv::ComPtr<IXmlNodeElement> document;
    std::string error;
    // Profile is still open when R is closed. The whole text is refused: no partial document is
    // handed out, and the optional last argument receives the reason.
    EXPECT_EQ(ParseXmlText(u"<R><Profile Name='P' Version='1'></R>", &document, &error), E_INVALIDARG);
    EXPECT_FALSE(document);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kvhost::test
