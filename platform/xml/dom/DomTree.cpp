#include "DomTree.h"

#include <kvcom/text.h>

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

namespace kv::xmldom {

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

bool IsAncestorOrSelf(xml::Node candidate, xml::Node node) noexcept
{
    for (xml::Node n = node; n; n = n->parent)
        if (n == candidate)
            return true;
    return false;
}

// The "xml" instruction among the document's children, if one was appended.
xml::Node DeclarationNode(xml::Node documentNode) noexcept
{
    for (xml::Node c = documentNode->children; c; c = c->next)
        if (c->type == XML_PI_NODE && c->name && std::strcmp(reinterpret_cast<const char*>(c->name), "xml") == 0)
            return c;
    return nullptr;
}

std::string DeclaredEncoding(xml::Node declaration)
{
    if (!declaration || !declaration->content)
        return {};
    // encoding = "name" (or 'name'), blanks allowed around '='.
    const std::string_view text(reinterpret_cast<const char*>(declaration->content));
    const size_t at = text.find("encoding");
    if (at == std::string_view::npos)
        return {};
    size_t i = at + std::strlen("encoding");
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    skipBlanks();
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    skipBlanks();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
        return {};
    const char quote = text[i++];
    const size_t end = text.find(quote, i);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(i, end - i));
}

}  // namespace

std::shared_ptr<DomTree> DomTree::Create() { return std::shared_ptr<DomTree>(new DomTree(xml::Document::Create())); }

std::shared_ptr<DomTree> DomTree::Parse(std::string_view bytes)
{
    auto doc = xml::Document::Parse(bytes, nullptr, xml::Document::Blanks::Keep);
    return doc ? std::shared_ptr<DomTree>(new DomTree(std::move(doc))) : nullptr;
}

std::shared_ptr<DomTree> DomTree::ParseText(std::u16string_view text)
{
    auto doc = xml::Document::ParseText(text, nullptr, xml::Document::Blanks::Keep);
    return doc ? std::shared_ptr<DomTree>(new DomTree(std::move(doc))) : nullptr;
}

DomTree::~DomTree()
{
    // Only the tops of loose subtrees are freed; a loose node that went into
    // one of them goes with it.
    std::vector<xml::Node> tops;
    for (xml::Node n : m_loose)
        if (!n->parent)
            tops.push_back(n);
    for (xml::Node n : tops)
        xmlFreeNode(n);
}

void DomTree::MakeRoomForLoose()
{
    // Room grows by doubling: a document built node by node keeps every one.
    if (m_loose.size() == m_loose.capacity())
        m_loose.reserve(std::max<size_t>(16, m_loose.size() * 2));
}

void DomTree::KeepLoose(xml::Node node) noexcept
{
    // A node kept once is marked with its tree (the node's field for its
    // user's data, which nothing else here sets): the list holds each once.
    if (node->_private == this)
        return;
    node->_private = this;
    m_loose.push_back(node);  // MakeRoomForLoose made room before the tree changed
}

xml::Node DomTree::NewElement(std::u16string_view name)
{
    const std::string n = ToUtf8(name);
    if (n.empty() || xmlValidateName(X(n), 0) != 0)
        return nullptr;
    auto doc = reinterpret_cast<xmlDocPtr>(DocumentNode());
    MakeRoomForLoose();
    xml::Node node = xmlNewDocNode(doc, nullptr, X(n), nullptr);
    if (!node)
        throw std::bad_alloc();
    KeepLoose(node);
    return node;
}

xml::Node DomTree::NewInstruction(std::u16string_view target, std::u16string_view data)
{
    const std::string t = ToUtf8(target), d = ToUtf8(data);
    if (t.empty() || xmlValidateName(X(t), 0) != 0 || d.find("?>") != std::string::npos)
        return nullptr;
    auto doc = reinterpret_cast<xmlDocPtr>(DocumentNode());
    MakeRoomForLoose();
    xml::Node node = xmlNewDocPI(doc, X(t), X(d));
    if (!node)
        throw std::bad_alloc();
    KeepLoose(node);
    return node;
}

xml::Node DomTree::NewText(std::u16string_view text)
{
    const std::string t = ToUtf8(text);
    auto doc = reinterpret_cast<xmlDocPtr>(DocumentNode());
    MakeRoomForLoose();
    xml::Node node = xmlNewDocTextLen(doc, X(t), int(t.size()));
    if (!node)
        throw std::bad_alloc();
    KeepLoose(node);
    return node;
}

bool DomTree::Remove(xml::Node parent, xml::Node child)
{
    if (!parent || !child || child->parent != parent || child->type == XML_ATTRIBUTE_NODE)
        return false;
    MakeRoomForLoose();
    xmlUnlinkNode(child);
    KeepLoose(child);
    return true;
}

bool DomTree::Append(xml::Node parent, xml::Node child)
{
    if (!parent || !child || child->doc != parent->doc)
        return false;
    const bool toDocument = parent->type == XML_DOCUMENT_NODE;
    if (!toDocument && parent->type != XML_ELEMENT_NODE)
        return false;
    // Text goes only into an element and never after another text: libxml2
    // merges neighbouring texts, which would free a node that a caller still
    // holds.
    if (child->type == XML_TEXT_NODE) {
        if (toDocument || (parent->last && parent->last->type == XML_TEXT_NODE))
            return false;
    } else if (child->type != XML_ELEMENT_NODE && child->type != XML_PI_NODE && child->type != XML_COMMENT_NODE) {
        return false;
    }
    if (IsAncestorOrSelf(child, parent))
        return false;
    if (toDocument && child->type == XML_ELEMENT_NODE) {
        xml::Node root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        if (root && root != child)
            return false;
    }
    MakeRoomForLoose();
    if (child->parent) {
        xmlUnlinkNode(child);
        KeepLoose(child);
    }
    return xmlAddChild(parent, child) == child;
}

std::string DomTree::Save() const
{
    xml::Node docNode = DocumentNode();
    xml::Node declaration = DeclarationNode(docNode);
    std::string encoding = DeclaredEncoding(declaration);
    auto doc = reinterpret_cast<xmlDocPtr>(docNode);
    if (encoding.empty() && doc->encoding)
        encoding = reinterpret_cast<const char*>(doc->encoding);
    if (encoding.empty())
        encoding = "UTF-8";
    if (!declaration)
        return m_doc->Save(encoding.c_str());
    // libxml2 writes the declaration itself: the instruction steps aside
    // while the text is made and goes back to where it stood.
    xml::Node next = declaration->next, parent = declaration->parent;
    xmlUnlinkNode(declaration);
    std::string bytes = m_doc->Save(encoding.c_str());
    if (next)
        xmlAddPrevSibling(next, declaration);
    else
        xmlAddChild(parent, declaration);
    return bytes;
}

}  // namespace kv::xmldom
