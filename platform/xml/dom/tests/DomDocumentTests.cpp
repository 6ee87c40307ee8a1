// The XML document object through the registry, as its users create it:
// building a document with typed attributes and saving it in the declared
// encoding, loading it back by stream, path and text, navigation and XPath,
// and documents from outside that must not reach out or nest without end.
#include "idl/XmlDom.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kv::Bstr;
using kv::ComPtr;

// The tests share one thread's COM session per test. SetUp opens it and makes an empty document,
// the helpers work on that document or on streams, and TearDown closes it, so a test inherits no
// nodes from the one before it.
class DomDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Plain S_OK is demanded: COM answers S_FALSE on a thread that is already initialised, so
        // a missing CoUninitialize in an earlier test would show up here.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_doc = NewDocument();
        ASSERT_TRUE(m_doc);
    }
    void TearDown() override
    {
        // The document must be released while COM is still initialised. The smart pointer's own
        // destructor would run only after CoUninitialize.
        m_doc = nullptr;
        CoUninitialize();
    }

    // Goes from the ProgID to the CLSID to the object, so the registration is tested along with
    // the class. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value; on failure the caller gets a null pointer and must notice it, as SetUp
    // does.
    static ComPtr<IXMLDOMDocument> NewDocument()
    {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kXmlDomProgId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_DOMDocument);
        ComPtr<IXMLDOMDocument> doc;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IXMLDOMDocument::iid, doc.PutVoid()), S_OK);
        return doc;
    }

    // The element belongs to m_doc's tree but has no parent until a test appends it.
    ComPtr<IXMLDOMElement> Element(const char16_t* name)
    {
        ComPtr<IXMLDOMElement> e;
        EXPECT_EQ(m_doc->createElement(Bstr(name), &e), S_OK);
        return e;
    }

    // Rewinds first, because writing leaves the stream's position at the end and a read from there
    // would return nothing.
    static std::string Bytes(IStream* stream)
    {
        LARGE_INTEGER zero{};
        EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
        std::string bytes;
        char chunk[4096];
        ULONG read = 0;
        // A short read is still a success, so the end is recognised by a count of zero. 5000 bytes
        // arrive as 4096, then 904, then 0.
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read)
            bytes.append(chunk, read);
        return bytes;
    }

    // TRUE makes the stream free its memory block with its last release. The position goes back to
    // the start so that the loader sees the bytes just written.
    static ComPtr<IStream> StreamOf(const std::string& bytes)
    {
        ComPtr<IStream> s;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
        ULONG written = 0;
        EXPECT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
        LARGE_INTEGER zero{};
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        return s;
    }

    // Wraps a stream the way load receives one here, as an IUnknown variant; a path is passed to
    // the same method as a string.
    static kv::Variant Source(const ComPtr<IStream>& stream) { return kv::Variant(static_cast<IUnknown*>(stream.Get())); }

    static std::u16string Attr(IXMLDOMNode* node, const char16_t* name)
    {
        ComPtr<IXMLDOMElement> e;
        if (FAILED(node->QueryInterface(IXMLDOMElement::iid, e.PutVoid())))
            return u"<not an element>";
        kv::Variant v;
        if (e->getAttribute(Bstr(name), &v) != S_OK || v.vt != VT_BSTR)
            return u"<none>";
        return std::u16string(v.bstrVal, kv::StrLen(v.bstrVal));
    }

    static std::u16string NameOf(IXMLDOMNode* node)
    {
        Bstr name;
        EXPECT_EQ(node->get_nodeName(&name), S_OK);
        return name.Str();
    }

    // The flag starts as true on purpose: a loadXML that failed without writing its result would
    // count as a success and break the tests that expect a refusal. The HRESULT is left out of the
    // answer.
    bool LoadText(const std::u16string& text)
    {
        VARIANT_BOOL ok = VARIANT_TRUE;
        m_doc->loadXML(Bstr(text), &ok);
        return ok == VARIANT_TRUE;
    }

    ComPtr<IXMLDOMDocument> m_doc;
};

// The converter's way of building: the "xml" instruction first, then the
// root with typed attributes; saved once through IPersistStream and once to
// a path, in windows-1251 with a single declaration.
TEST_F(DomDocumentTest, BuildsTypedAttributesAndSavesInTheDeclaredEncoding)
{
    ComPtr<IXMLDOMProcessingInstruction> pi;
    // The encoding named in this data decides the bytes of both saves below; without it the
    // document would be written as UTF-8.
    ASSERT_EQ(m_doc->createProcessingInstruction(Bstr(u"xml"), Bstr(u"version=\"1.0\" encoding=\"windows-1251\""), &pi),
              S_OK);
    ComPtr<IXMLDOMNode> out;
    ASSERT_EQ(m_doc->appendChild(pi, &out), S_OK);
    ComPtr<IXMLDOMElement> root = Element(u"VsoDocument");
    ASSERT_EQ(m_doc->appendChild(root, &out), S_OK);
    // appendChild has to hand back the object that was passed in, by COM identity, and not a
    // second wrapper around the same node.
    EXPECT_TRUE(kv::SameObject(out, root));
    ComPtr<IXMLDOMElement> form = Element(u"Form");
    ASSERT_EQ(root->appendChild(form, nullptr), S_OK);

    // One attribute to write: value goes in as a typed variant, and text is the string expected
    // after saving and loading.
    struct Case {
        const char16_t* name;
        kv::Variant value;
        const char16_t* text;
    };
    // The values pin down the conversion: booleans become the words true and false, 0.1 keeps a
    // point and no extra digits, and the last one needs both markup escaping and Cyrillic letters
    // in the code page.
    const Case cases[] = {{u"i", kv::Variant(LONG(-42)), u"-42"},
                          {u"r", kv::Variant(0.1), u"0.1"},
                          {u"t", kv::Variant(true), u"true"},
                          {u"f", kv::Variant(false), u"false"},
                          {u"s", kv::Variant(std::u16string_view(u"Земляные работы & <прочее>")),
                           u"Земляные работы & <прочее>"}};
    for (const Case& c : cases)
        ASSERT_EQ(form->setAttribute(Bstr(c.name), c.value), S_OK) << kv::ToUtf8(c.name);
    // A variant without a value has no text form, so the call is refused. The attribute count of 5
    // further down also proves that no "e" was left behind.
    kv::Variant empty;
    EXPECT_EQ(form->setAttribute(Bstr(u"e"), empty), E_INVALIDARG);

    ComPtr<IXMLDOMDocument> owner;
    ASSERT_EQ(form->get_ownerDocument(&owner), S_OK);
    EXPECT_TRUE(kv::SameObject(owner, m_doc));

    ComPtr<IPersistStream> persist;
    ASSERT_EQ(m_doc->QueryInterface(IPersistStream::iid, persist.PutVoid()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
    const std::string bytes = Bytes(stream);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << bytes;
    // Starting at index 1 skips the declaration just checked. A second hit would mean that the
    // "xml" instruction was written as a node beside the serialiser's own declaration.
    EXPECT_EQ(bytes.find("<?xml", 1), std::string::npos) << bytes;
    // The comparison is between encoded bytes: the Cyrillic letters must appear in the ANSI code
    // page, with & and < and > written as entities.
    EXPECT_NE(bytes.find(kv::ToAnsi(u"Земляные работы &amp; &lt;прочее&gt;")), std::string::npos) << bytes;

    // Read back by a fresh object: every typed value as its text, in order.
    ComPtr<IXMLDOMDocument> again = NewDocument();
    ComPtr<IPersistStream> againPersist;
    ASSERT_EQ(again->QueryInterface(IPersistStream::iid, againPersist.PutVoid()), S_OK);
    ASSERT_EQ(againPersist->Load(StreamOf(bytes)), S_OK);
    ComPtr<IXMLDOMNode> found;
    ASSERT_EQ(again->selectSingleNode(Bstr(u"VsoDocument/Form"), &found), S_OK);
    for (const Case& c : cases)
        EXPECT_EQ(Attr(found, c.name), c.text) << kv::ToUtf8(c.name);
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(found->get_attributes(&attributes), S_OK);
    LONG count = 0;
    attributes->get_length(&count);
    ASSERT_EQ(count, 5);
    ComPtr<IXMLDOMNode> second;
    ASSERT_EQ(attributes->get_item(1, &second), S_OK);
    // Items are counted from 0 in the order of the setAttribute calls, i, r, t, f, s, so item 1 is
    // "r".
    EXPECT_EQ(NameOf(second), u"r");

    // The same text by path, and a path that cannot be written.
    const fs::path dir = fs::temp_directory_path() / ("xmldom-" + std::to_string(::getpid()));
    // The process id in the directory name keeps test runs that go on at the same time out of each
    // other's files.
    fs::create_directories(dir);
    const std::u16string outPath = (dir / "out.xml").u16string();
    kv::Variant path{std::u16string_view(outPath)};
    ASSERT_EQ(m_doc->save(path), S_OK);
    std::ifstream in(dir / "out.xml", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // The directory "missing" is not created, so opening the file fails even for a user whom file
    // permissions would not stop.
    const std::u16string badText = (dir / "missing" / "out.xml").u16string();
    kv::Variant badPath{std::u16string_view(badText)};
    EXPECT_TRUE(FAILED(m_doc->save(badPath)));
    // The object already holds the document read from the stream, so this also covers loading over
    // an existing tree. The flag starts as false and must be set by load.
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(again->load(path, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    fs::remove_all(dir);
}

// A node that would become its own ancestor, a second root and text from
// outside are refused; a refused call changes nothing.
TEST_F(DomDocumentTest, AppendChildRefusesCyclesAndASecondRoot)
{
    ComPtr<IXMLDOMElement> root = Element(u"a"), child = Element(u"b"), other = Element(u"c");
    ASSERT_EQ(m_doc->appendChild(root, nullptr), S_OK);
    ASSERT_EQ(root->appendChild(child, nullptr), S_OK);
    // b is already under a, so putting a under b would close a loop; the next call tries the
    // shortest loop, a node under itself.
    EXPECT_EQ(child->appendChild(root, nullptr), E_FAIL);
    EXPECT_EQ(root->appendChild(root, nullptr), E_FAIL);
    // The document already has the root a, and a second element beside it would not be well-formed
    // XML.
    EXPECT_EQ(m_doc->appendChild(other, nullptr), E_FAIL);
    // A missing argument is told apart from a move that the tree does not allow: E_INVALIDARG
    // here, E_FAIL for the others.
    EXPECT_EQ(root->appendChild(nullptr, nullptr), E_INVALIDARG);
    // A node is owned by the tree that made it, so one from another document must not be linked
    // into this one.
    ComPtr<IXMLDOMDocument> stranger = NewDocument();
    ComPtr<IXMLDOMElement> foreign;
    ASSERT_EQ(stranger->createElement(Bstr(u"f"), &foreign), S_OK);
    EXPECT_EQ(root->appendChild(foreign, nullptr), E_FAIL);
    // Moving a node within the tree keeps one copy of it.
    ASSERT_EQ(root->appendChild(other, nullptr), S_OK);
    // The tree goes from a(b, c) to a(c(b)): b leaves its old parent in the same call, with no
    // removeChild before it.
    ASSERT_EQ(other->appendChild(child, nullptr), S_OK);
    Bstr xml;
    ASSERT_EQ(m_doc->get_xml(&xml), S_OK);
    // The exact match also shows that the refused calls above left nothing in the tree. The markup
    // has no declaration, since none was added, and ends with a line break.
    EXPECT_EQ(xml.Str(), u"<a><c><b/></c></a>\r\n");
}

// The import's walk: the root by a bare name, children past whitespace and
// comments, siblings, the child list, XPath lists and attribute values.
TEST_F(DomDocumentTest, NavigatesAndSelects)
{
    ASSERT_TRUE(LoadText(u"<?xml version=\"1.0\"?><R><!-- c --><Form id=\"1\"/>text<Form id=\"2\"><M n=\"x\"/></Form></R>"));
    ComPtr<IXMLDOMNode> root, none;
    ASSERT_EQ(m_doc->selectSingleNode(Bstr(u"R"), &root), S_OK);
    // No match is a success code with a null result, so callers have to look at the pointer or
    // compare with S_OK; a SUCCEEDED test alone is not enough. A malformed expression, two lines
    // below, is a real failure.
    EXPECT_EQ(m_doc->selectSingleNode(Bstr(u"Other"), &none), S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(m_doc->selectSingleNode(Bstr(u"R[["), &none), E_FAIL);

    ComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(root->get_childNodes(&children), S_OK);
    const std::u16string expected[] = {u"#comment", u"Form", u"#text", u"Form"};
    LONG length = 0;
    children->get_length(&length);
    ASSERT_EQ(length, 4);
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> item;
        ASSERT_EQ(children->get_item(i, &item), S_OK);
        EXPECT_EQ(NameOf(item), expected[i]);
    }
    ComPtr<IXMLDOMNode> first, next, last, parent, text;
    ASSERT_EQ(root->get_firstChild(&first), S_OK);
    ASSERT_EQ(first->get_nextSibling(&next), S_OK);
    // The first child is the comment, so its next sibling is the Form with id 1, and the one after
    // that is the text.
    EXPECT_EQ(Attr(next, u"id"), u"1");
    ASSERT_EQ(next->get_nextSibling(&text), S_OK);
    kv::Variant value;
    ASSERT_EQ(text->get_nodeValue(&value), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal, kv::StrLen(value.bstrVal)), u"text");
    ASSERT_EQ(root->get_lastChild(&last), S_OK);
    EXPECT_EQ(Attr(last, u"id"), u"2");
    EXPECT_EQ(last->get_nextSibling(&none), S_FALSE);
    ASSERT_EQ(root->get_parentNode(&parent), S_OK);
    // The root's parent is the document object itself, with the same COM identity as the one the
    // test holds.
    EXPECT_TRUE(kv::SameObject(parent, m_doc));
    EXPECT_EQ(Attr(next, u"missing"), u"<none>");

    ComPtr<IXMLDOMNodeList> forms;
    // The path searches at every depth and the predicate needs an id attribute, so both Form
    // elements match and M does not.
    ASSERT_EQ(m_doc->selectNodes(Bstr(u"//Form[@id]"), &forms), S_OK);
    forms->get_length(&length);
    EXPECT_EQ(length, 2);
    ComPtr<IXMLDOMNode> m;
    // The path is resolved from the second Form and ends in an attribute, so the result is an
    // attribute node and its value is read through get_nodeValue.
    ASSERT_EQ(last->selectSingleNode(Bstr(u"M/@n"), &m), S_OK);
    kv::Variant attrValue;
    ASSERT_EQ(m->get_nodeValue(&attrValue), S_OK);
    EXPECT_EQ(std::u16string(attrValue.bstrVal, kv::StrLen(attrValue.bstrVal)), u"x");
    Bstr all;
    ASSERT_EQ(m_doc->get_text(&all), S_OK);
    // The document's text joins its text nodes only: the comment's " c " and the attribute values
    // do not appear in it.
    EXPECT_EQ(all.Str(), u"text");
}

// Outside documents: an external entity or DTD is never read, a declared
// windows-1251 text decodes, and broken or endlessly nested text fails with
// an empty document.
TEST_F(DomDocumentTest, LoadsOutsideDocumentsSafely)
{
    // The file holds a marker word that can reach the document's markup only if the parser opened
    // the file.
    const fs::path secret = fs::temp_directory_path() / ("xmldom-secret-" + std::to_string(::getpid()));
    std::ofstream(secret) << "SECRET";
    const std::string uri = "file://" + secret.string();
    // The body refers to the entity, so an expansion would place the file's content inside r. The
    // second document only names the file as its DTD.
    const std::string withEntity = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"" + uri +
                                   "\">]><r>&e;</r>";
    const std::string withDtd = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + uri + "\"><r>x</r>";
    for (const std::string& text : {withEntity, withDtd}) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        // The result of load is not checked, because the test does not depend on whether the
        // document is accepted or refused, only on the marker being absent.
        m_doc->load(Source(StreamOf(text)), &ok);
        Bstr xml;
        m_doc->get_xml(&xml);
        EXPECT_EQ(xml.Str().find(u"SECRET"), std::u16string::npos) << xml.Utf8();
    }
    fs::remove(secret);

    // ToAnsi puts single-byte Cyrillic into the document, so the value comes out right only if the
    // loader follows the declared encoding.
    const std::string cp1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r n=\"" +
                               kv::ToAnsi(u"Фундаменты") + "\"/>";
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(m_doc->load(Source(StreamOf(cp1251)), &ok), S_OK);
    ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(m_doc->get_documentElement(&root), S_OK);
    EXPECT_EQ(Attr(root, u"n"), u"Фундаменты");

    // 5000 opened elements and no closing tag: the load has to end in a refusal and not exhaust
    // the stack.
    std::u16string deep;
    for (int i = 0; i < 5000; ++i)
        deep += u"<a>";
    // A mismatched tag, an empty text and the deep nesting. The first of them is loaded over the
    // document read above, so S_FALSE for the root shows that a failed load also drops the
    // previous tree.
    for (const std::u16string& bad : {std::u16string(u"<r><x></r>"), std::u16string(u""), deep}) {
        EXPECT_FALSE(LoadText(bad));
        ComPtr<IXMLDOMElement> gone;
        EXPECT_EQ(m_doc->get_documentElement(&gone), S_FALSE);
    }
}

}  // namespace

namespace {

// A text under an element, taken out again with removeChild; a second text
// right after the first is refused (libxml2 would merge the two).
TEST_F(DomDocumentTest, AppendsTextAndRemovesChildren)
{
    ComPtr<IXMLDOMElement> root = Element(u"R"), data = Element(u"Data"), gone = Element(u"Gone");
    ComPtr<IXMLDOMNode> out, text, second;
    ASSERT_EQ(m_doc->appendChild(root, &out), S_OK);
    ASSERT_EQ(root->appendChild(data, &out), S_OK);
    ASSERT_EQ(root->appendChild(gone, &out), S_OK);
    ASSERT_EQ(m_doc->createTextNode(Bstr(u"Земляные работы"), &text), S_OK);
    ASSERT_EQ(data->appendChild(text, &out), S_OK);
    EXPECT_TRUE(kv::SameObject(out, text));
    ASSERT_EQ(m_doc->createTextNode(Bstr(u"more"), &second), S_OK);
    // The refused text stays loose, so the same node can be tried under the document next, where
    // text is not allowed either.
    EXPECT_EQ(data->appendChild(second, &out), E_FAIL);
    EXPECT_EQ(m_doc->appendChild(second, &out), E_FAIL);

    // gone is a child of R, not of Data. The call is refused, and the removal from the right
    // parent below still finds it in place.
    EXPECT_EQ(data->removeChild(gone, &out), E_INVALIDARG) << "not its child";
    ASSERT_EQ(root->removeChild(gone, &out), S_OK);
    EXPECT_TRUE(kv::SameObject(out, gone));
    Bstr xml;
    ASSERT_EQ(m_doc->get_xml(&xml), S_OK);
    // Only a part of the markup is compared; Gone must have vanished from behind Data for it to
    // match.
    EXPECT_NE(xml.Str().find(u"<R><Data>Земляные работы</Data></R>"), std::u16string::npos) << xml.Utf8();
    // What was taken out may go in again.
    ASSERT_EQ(data->appendChild(gone, &out), S_OK) << "a text may be followed by an element";
}

// Loaded documents keep blank texts and comments as nodes.
TEST_F(DomDocumentTest, LoadedDocumentsKeepBlankTextAndComments)
{
    ASSERT_TRUE(LoadText(u"<R>\n  <!-- c -->\n  <Form/>\n</R>"));
    ComPtr<IXMLDOMNode> root;
    ASSERT_EQ(m_doc->selectSingleNode(Bstr(u"R"), &root), S_OK);
    ComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(root->get_childNodes(&children), S_OK);
    // The line breaks and indents before the comment, between it and Form, and after Form make
    // three blank texts, so R has five children.
    const std::u16string expected[] = {u"#text", u"#comment", u"#text", u"Form", u"#text"};
    LONG length = 0;
    children->get_length(&length);
    // The assertion stops the test before the loop could index past the end of expected.
    ASSERT_EQ(length, LONG(std::size(expected)));
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> item;
        ASSERT_EQ(children->get_item(i, &item), S_OK);
        EXPECT_EQ(NameOf(item), expected[i]);
    }
}

}  // namespace
