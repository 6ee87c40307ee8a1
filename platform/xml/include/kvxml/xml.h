// The least XML layer of the platform: a parsed document, its element tree,
// attributes and serialisation, over libxml2. Texts cross the layer as UTF-16.
//
// A document is parsed from bytes (the declaration names the encoding, e.g.
// windows-1251 or UTF-8) or from UTF-16 text. Parsing never reaches out:
// no DTD is loaded, no external entity is read and no network is used;
// a document that declares an entity is refused (no format the system reads
// needs one, and expanding them is unbounded). libxml2's own messages never
// reach stderr: the caller gets them as the error text. Nodes are handles into their document;
// a removed node stays owned by the document until the document goes, so a
// handle never dangles while its document lives.
#pragma once

#include <kvcom/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace kv::xml {

using Node = _xmlNode*;

// Sets libxml2 up for the calling thread: no message of its own is printed
// (a caller that uses libxml2 directly calls this first).
KV_EXPORT void QuietThread() noexcept;
// Parses bytes with libxml2's `options` (entity substitution and DTD loading
// taken out) and refuses a document that declares an entity: the document,
// or null with a message in `error`. The caller frees it (xmlFreeDoc).
KV_EXPORT _xmlDoc* ReadDocument(std::string_view bytes, const char* encoding, int options,
                                std::string* error = nullptr) noexcept;

class KV_EXPORT Document {
public:
    // Whether text nodes of blanks only are kept as nodes (the document
    // object keeps them; the readers of settings and profiles drop them).
    enum class Blanks { Drop, Keep };
    // A parsed document, or null with a message in `error`.
    static std::shared_ptr<Document> Parse(std::string_view bytes, std::string* error = nullptr,
                                           Blanks blanks = Blanks::Drop);
    static std::shared_ptr<Document> ParseText(std::u16string_view text, std::string* error = nullptr,
                                               Blanks blanks = Blanks::Drop);
    // An empty document (no root element).
    static std::shared_ptr<Document> Create();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document node itself: the parent of the root element.
    Node DocumentNode() const noexcept;
    Node RootElement() const noexcept;

    // A new element appended to parent's children (or inserted before its
    // position-th child element, counted from 1; 0 or past the end: appended).
    Node AppendElement(Node parent, std::u16string_view name, int position = 0);
    // Parses `text` and inserts a copy of its root element under parent as above.
    // Null when the text does not parse.
    Node AppendParsed(Node parent, std::u16string_view text, int position = 0, std::string* error = nullptr);
    // Unlinks node from its parent; the document keeps it until it goes.
    void Remove(Node node) noexcept;

    // The whole document as bytes in `encoding` (a name libxml2 knows, such as
    // "UTF-8" or "windows-1251") with a declaration that names it; characters
    // the encoding lacks become character references. Empty for an unknown
    // encoding.
    std::string Save(const char* encoding = "UTF-8") const;

private:
    explicit Document(_xmlDoc* doc) noexcept;
    _xmlDoc* m_doc;
    std::vector<Node> m_removed;
};

// An element's or the document node's tag ("" for the document node).
KV_EXPORT std::u16string Name(Node node);
KV_EXPORT bool IsElement(Node node) noexcept;
KV_EXPORT Node Parent(Node node) noexcept;
// Child and sibling elements with that tag (any tag for an empty name).
KV_EXPORT Node FirstChildElement(Node node, std::u16string_view name = {});
KV_EXPORT Node NextSiblingElement(Node node, std::u16string_view name = {});
KV_EXPORT std::vector<Node> ChildElements(Node node, std::u16string_view name = {});

KV_EXPORT std::optional<std::u16string> Attribute(Node node, std::u16string_view name);
KV_EXPORT void SetAttribute(Node node, std::u16string_view name, std::u16string_view value);
KV_EXPORT bool RemoveAttribute(Node node, std::u16string_view name) noexcept;

// The text content of the element (every text below it), and its replacement.
KV_EXPORT std::u16string Text(Node node);
KV_EXPORT void SetText(Node node, std::u16string_view text);

// The element itself with its content, as markup.
KV_EXPORT std::u16string Markup(Node node);

}  // namespace kv::xml
