// The XML layer over libxml2.
#include <kvxml/xml.h>

#include <kvcom/text.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <mutex>

namespace kv::xml {

namespace {

// Parsing never loads a DTD, substitutes no entity and reads no file or URL:
// XML can come from plan files. The loader below refuses what the options
// alone might still let through, and a document that declares an entity is
// refused where the declaration stands: libxml2 expands internal entities in
// attribute values whatever the options say, and nested ones grow without
// bound. No format the system reads declares entities.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                              XML_PARSE_NOCDATA;

// A null input tells libxml2 that the resource could not be loaded, whatever its URL or
// identifier.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Parse errors are reported to the caller (xmlGetLastError), never printed.
void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

// Set by a declaration of an entity in the document being parsed on this thread.
thread_local bool t_entityDeclared = false;

// Takes the place of libxml2's own handler for entity declarations, so the entity is not stored in
// the document either. The flag lets ReadDocument tell this stop from an ordinary parse error; the
// context is the parser itself, libxml2's default user data.
void RefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    t_entityDeclared = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void InstallLoaderOnce()
{
    // Process-wide libxml2 state, set once in this library.
    static std::once_flag once;
    // Threads that arrive during the first call wait for it to finish, so none of them parses
    // before the loader is in place.
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(&RefuseExternal);
    });
}

// The pointer lives only as long as the string and its content do, which is why callers keep the
// converted name or value in a local variable across the libxml2 call.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Copies and does not free: a caller that got s from an allocating libxml2 function still has to
// xmlFree it. Null becomes an empty string.
std::u16string FromX(const xmlChar* s) { return s ? kv::FromUtf8(reinterpret_cast<const char*>(s)) : std::u16string(); }

// An empty name matches every node. libxml2 keeps a bound namespace prefix apart from the name, so
// the prefix takes no part in the comparison.
bool NameIs(Node n, const std::string& name)
{
    return name.empty() || (n->name && std::strcmp(reinterpret_cast<const char*>(n->name), name.c_str()) == 0);
}

// Counts elements only, from 1. With the children text, A, comment, B, position 2 gives B, and
// position 3 gives null, as does 0 or less.
Node Nth(Node parent, int position)
{
    if (position <= 0)
        return nullptr;
    int i = 0;
    for (Node c = FirstChildElement(parent); c; c = NextSiblingElement(c))
        if (++i == position)
            return c;
    return nullptr;
}

// Null from Nth means "at the end". With the elements A and B, position 2 gives A, child, B, while
// 0 or 3 puts the child last.
void Place(Node parent, Node child, int position)
{
    if (Node before = Nth(parent, position))
        xmlAddPrevSibling(before, child);
    else
        xmlAddChild(parent, child);
}

// Reads libxml2's record of the thread's last error, so it must be called before another libxml2
// call can replace it. The message normally ends in a line break, which is cut off.
std::string LastError()
{
    const xmlError* e = xmlGetLastError();
    if (!e || !e->message)
        return "not well-formed XML";
    std::string m = e->message;
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return "line " + std::to_string(e->line) + ": " + m;
}

// Adds two things to ReadDocument: the choice about blank texts and the demand for a root element.
// A parse failure keeps the message ReadDocument set; only a document without a root gets the one
// written here.
xmlDocPtr ReadBytes(std::string_view bytes, const char* encoding, std::string* error, Document::Blanks blanks)
{
    const int options = blanks == Document::Blanks::Keep ? (kParseOptions & ~XML_PARSE_NOBLANKS) : kParseOptions;
    xmlDocPtr doc = ReadDocument(bytes, encoding, options, error);
    if (doc && !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        if (error)
            *error = "no root element";
        return nullptr;
    }
    return doc;
}

}  // namespace

// The error handlers belong to the calling thread, so functions that may be the first to run on a
// thread call this each time. Only the loader is set up once.
void QuietThread() noexcept
{
    InstallLoaderOnce();
    // libxml2 keeps both per thread; the structured one wins where both apply.
    xmlSetGenericErrorFunc(nullptr, &Silent);
    xmlSetStructuredErrorFunc(nullptr, &SilentStructured);
}

// The catch keeps the noexcept promise, since building a message can run out of memory. A null
// result can therefore come with an empty error text, as it also does when no parser context could
// be made.
_xmlDoc* ReadDocument(std::string_view bytes, const char* encoding, int options, std::string* error) noexcept
{
    try {
        QuietThread();
        // Without the reset, LastError could report the failure of an earlier document on this
        // thread.
        xmlResetLastError();
        // libxml2 takes the length as an int, so a larger size would be cut by the cast below.
        if (bytes.size() > size_t(INT32_MAX)) {
            if (error)
                *error = "document too large";
            return nullptr;
        }
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt)
            return nullptr;
        // The handler has to be in place and the flag cleared before parsing starts, because the
        // flag may still be set from a document refused earlier on this thread.
        ctxt->sax->entityDecl = &RefuseEntity;
        t_entityDeclared = false;
        // A null encoding leaves the choice to the document's byte order mark or declaration. The
        // mask removes the two options even when a caller passes them in.
        xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, encoding,
                                          options & ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD));
        xmlFreeParserCtxt(ctxt);
        // Checked before doc is looked at, so an entity declaration is refused with its own
        // message whether or not a tree came back. xmlFreeDoc accepts null.
        if (t_entityDeclared) {
            xmlFreeDoc(doc);
            if (error)
                *error = "entity declarations are not accepted";
            return nullptr;
        }
        if (!doc && error)
            *error = LastError();
        return doc;
    } catch (...) {
        return nullptr;
    }
}

// Takes over doc: the destructor frees it, so a caller must not.
Document::Document(_xmlDoc* doc) noexcept : m_doc(doc) {}

Document::~Document()
{
    // Unlinked nodes are not reached by xmlFreeDoc. They go first because freeing a node consults
    // the name dictionary of its document.
    for (Node n : m_removed)
        xmlFreeNode(n);
    xmlFreeDoc(m_doc);
}

std::shared_ptr<Document> Document::Parse(std::string_view bytes, std::string* error, Blanks blanks)
{
    xmlDocPtr doc = ReadBytes(bytes, nullptr, error, blanks);
    if (!doc)
        return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Document>(new Document(doc));
}

std::shared_ptr<Document> Document::ParseText(std::u16string_view text, std::string* error, Blanks blanks)
{
    // The text is already decoded: whatever its declaration says, it is read as UTF-8 now.
    xmlDocPtr doc = ReadBytes(kv::ToUtf8(text), "UTF-8", error, blanks);
    if (!doc)
        return nullptr;
    return std::shared_ptr<Document>(new Document(doc));
}

std::shared_ptr<Document> Document::Create()
{
    QuietThread();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc)
        throw std::bad_alloc();
    return std::shared_ptr<Document>(new Document(doc));
}

// libxml2 gives a document the same leading fields as a node, type, children, parent and next
// among them, so functions that use only these work on the result. Fields that only elements have,
// such as attributes, must not be read through it.
Node Document::DocumentNode() const noexcept { return reinterpret_cast<Node>(m_doc); }

Node Document::RootElement() const noexcept { return xmlDocGetRootElement(m_doc); }

Node Document::AppendElement(Node parent, std::u16string_view name, int position)
{
    std::string n = kv::ToUtf8(name);
    Node child = xmlNewDocNode(m_doc, nullptr, X(n), nullptr);
    if (!child)
        throw std::bad_alloc();
    Place(parent, child, position);
    return child;
}

// The text is parsed as a document of its own, so it needs exactly one root element, and blank
// texts in it are dropped.
Node Document::AppendParsed(Node parent, std::u16string_view text, int position, std::string* error)
{
    xmlDocPtr part = ReadBytes(kv::ToUtf8(text), "UTF-8", error, Blanks::Drop);
    if (!part)
        return nullptr;
    // The deep copy is made for m_doc and shares nothing with part, which can then be freed. That
    // happens before the null check so that the throw does not leak it.
    Node copy = xmlDocCopyNode(xmlDocGetRootElement(part), m_doc, 1);
    xmlFreeDoc(part);
    if (!copy)
        throw std::bad_alloc();
    Place(parent, copy, position);
    return copy;
}

// Null and the document node are ignored. For other nodes the entry in m_removed is what makes the
// destructor free them.
void Document::Remove(Node node) noexcept
{
    if (!node || node == DocumentNode())
        return;
    xmlUnlinkNode(node);
    try {
        m_removed.push_back(node);
    } catch (...) {
        // Without room to keep it the node stays unlinked and goes with the process.
    }
}

std::string Document::Save(const char* encoding) const
{
    QuietThread();
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_doc, &out, &size, encoding);
    if (!out)
        return {};
    // The size is passed explicitly because an encoding such as UTF-16 has zero bytes inside the
    // text. The buffer is libxml2's and is freed after the copy.
    std::string s(reinterpret_cast<const char*>(out), size_t(size));
    xmlFree(out);
    return s;
}

std::u16string Name(Node node)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return {};
    return FromX(node->name);
}

bool IsElement(Node node) noexcept { return node && node->type == XML_ELEMENT_NODE; }

Node Parent(Node node) noexcept { return node ? node->parent : nullptr; }

Node FirstChildElement(Node node, std::u16string_view name)
{
    if (!node)
        return nullptr;
    std::string n = kv::ToUtf8(name);
    for (Node c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && NameIs(c, n))
            return c;
    return nullptr;
}

Node NextSiblingElement(Node node, std::u16string_view name)
{
    if (!node)
        return nullptr;
    std::string n = kv::ToUtf8(name);
    for (Node c = node->next; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && NameIs(c, n))
            return c;
    return nullptr;
}

// The list is a snapshot, so a caller can unlink elements while going through it, which would
// break a walk along the sibling links.
std::vector<Node> ChildElements(Node node, std::u16string_view name)
{
    std::vector<Node> all;
    for (Node c = FirstChildElement(node, name); c; c = NextSiblingElement(c, name))
        all.push_back(c);
    return all;
}

std::optional<std::u16string> Attribute(Node node, std::u16string_view name)
{
    if (!IsElement(node))
        return std::nullopt;
    std::string n = kv::ToUtf8(name);
    xmlAttrPtr a = xmlHasProp(node, X(n));
    // xmlHasProp may also return a default value declared in a DTD, which is a different structure
    // behind the same pointer type, so its children must not be read as an attribute's.
    if (!a || a->type != XML_ATTRIBUTE_NODE)
        return std::nullopt;
    // An attribute written as n="" has no child nodes and gives null here, which becomes an empty
    // string; nullopt is kept for an attribute that is absent.
    xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
    std::u16string value = FromX(v);
    xmlFree(v);
    return value;
}

// Replaces the value of an existing attribute or adds a new one. The value goes in unescaped,
// since the serialiser escapes it on output. Nodes other than elements are left alone without an
// error.
void SetAttribute(Node node, std::u16string_view name, std::u16string_view value)
{
    if (!IsElement(node))
        return;
    std::string n = kv::ToUtf8(name), v = kv::ToUtf8(value);
    if (!xmlSetProp(node, X(n), X(v)))
        throw std::bad_alloc();
}

bool RemoveAttribute(Node node, std::u16string_view name) noexcept
{
    if (!IsElement(node))
        return false;
    try {
        std::string n = kv::ToUtf8(name);
        // libxml2 returns 0 only when the attribute was there, so removing a missing one gives
        // false.
        return xmlUnsetProp(node, X(n)) == 0;
    } catch (...) {
        return false;
    }
}

std::u16string Text(Node node)
{
    if (!node)
        return {};
    xmlChar* t = xmlNodeGetContent(node);
    std::u16string s = FromX(t);
    xmlFree(t);
    return s;
}

void SetText(Node node, std::u16string_view text)
{
    if (!IsElement(node))
        return;
    std::string t = kv::ToUtf8(text);
    // xmlNodeSetContent reads entity references in its argument, so a plain & has to be escaped
    // first: "a & b" is passed as "a &amp; b" and stored as "a & b". The call frees the element's
    // former children, so handles to them are no longer valid.
    xmlChar* escaped = xmlEncodeSpecialChars(node->doc, X(t));
    xmlNodeSetContent(node, escaped);
    xmlFree(escaped);
}

std::u16string Markup(Node node)
{
    if (!node)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        throw std::bad_alloc();
    // Level 0 and format 0 add no indentation, so the markup holds just the content of the tree.
    // The buffer is UTF-8, which FromX expects, and is copied before it is freed.
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    std::u16string s = FromX(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return s;
}

}  // namespace kv::xml
