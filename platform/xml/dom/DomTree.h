// DomTree: the parsed tree behind one loaded or built document object, shared
// by the document and every node object handed out from it, so that a node
// object never outlives its tree. Nodes created but not (or no longer) in
// the tree are kept here and freed with it.
#pragma once

#include <kvxml/xml.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xmldom {

class DomTree {
public:
    // An empty document, or one parsed from bytes (null when the bytes are no
    // well-formed document). Parsing reads no DTD, no external entity and no
    // network.
    static std::shared_ptr<DomTree> Create();
    static std::shared_ptr<DomTree> Parse(std::string_view bytes);
    static std::shared_ptr<DomTree> ParseText(std::u16string_view text);
    ~DomTree();
    DomTree(const DomTree&) = delete;
    DomTree& operator=(const DomTree&) = delete;

    xml::Node DocumentNode() const noexcept { return m_doc->DocumentNode(); }
    // A node made for this tree and not yet placed in it.
    xml::Node NewElement(std::u16string_view name);
    xml::Node NewInstruction(std::u16string_view target, std::u16string_view data);
    xml::Node NewText(std::u16string_view text);
    // Takes child out of parent's children (it stays a loose node of this
    // tree). False when child is not a child of parent.
    bool Remove(xml::Node parent, xml::Node child);
    // Moves child to the end of parent's children. False when the move would
    // make a cycle or a second root element, or the kinds do not fit.
    bool Append(xml::Node parent, xml::Node child);

    // The whole document as bytes in the encoding that its "xml" instruction
    // (or, for a loaded one, its declaration) names; UTF-8 otherwise. Empty
    // when the encoding is unknown.
    std::string Save() const;

private:
    explicit DomTree(std::shared_ptr<xml::Document> doc) noexcept : m_doc(std::move(doc)) {}
    // Room for one more loose node, made before a change of the tree so that
    // keeping the node cannot fail after it (throws std::bad_alloc).
    void MakeRoomForLoose();
    void KeepLoose(xml::Node node) noexcept;

    std::shared_ptr<xml::Document> m_doc;
    std::vector<xml::Node> m_loose;
};

}  // namespace kv::xmldom
