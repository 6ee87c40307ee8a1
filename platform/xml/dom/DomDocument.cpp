/*
 * Implements a COM-style XML document object on top of a DomTree. Loading reads a file, stream or
 * string in full, parses it and hands the result to Loaded, which replaces m_tree; saving turns
 * the tree into bytes before it writes them. The create methods make a node in the current tree
 * and wrap it together with the reference from Ref. Since the interface methods are noexcept,
 * those that build strings or trees catch exceptions and report E_OUTOFMEMORY.
 */
#include "DomDocument.h"

#include "common/files/SafeFile.h"

#include <kvcom/text.h>

#include <filesystem>
#include <iterator>

namespace kv::xmldom {

namespace {

// The most text a document object reads from a file or a stream.
constexpr size_t kMaxDocumentBytes = size_t(512) << 20;

// Appends to bytes until the stream reports its end, and leaves a partial result there when it
// returns false.
bool ReadStream(IStream* stream, std::string& bytes)
{
    char chunk[65536];
    for (;;) {
        ULONG read = 0;
        HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr))
            return false;
        // Checked before appending, so the text never grows past the limit of 512 MiB, 536870912
        // bytes.
        if (bytes.size() + read > kMaxDocumentBytes)
            return false;
        bytes.append(chunk, read);
        // A stream may deliver its last bytes together with S_FALSE, so the end is tested after
        // the chunk has been appended.
        if (read == 0 || hr == S_FALSE)
            return true;
    }
}

HRESULT WriteStream(IStream* stream, const std::string& bytes) noexcept
{
    size_t done = 0;
    while (done < bytes.size()) {
        // The length of one write is a 32-bit ULONG, so larger texts go out in parts of at most 1
        // GiB.
        const ULONG part = ULONG(std::min<size_t>(bytes.size() - done, 1u << 30));
        ULONG written = 0;
        HRESULT hr = stream->Write(bytes.data() + done, part, &written);
        if (FAILED(hr))
            return hr;
        // Success with nothing written would repeat this loop forever, so it counts as a full
        // medium.
        if (written == 0)
            return STG_E_MEDIUMFULL;
        done += written;
    }
    return S_OK;
}

// The string must not be null; load and save check bstrVal before they call this.
std::filesystem::path PathOf(BSTR s) { return std::filesystem::path(std::u16string(s, StrLen(s))); }

// Only a regular file is read: a pipe at the name is refused, never waited on.
bool ReadFile(const std::filesystem::path& path, std::string& bytes)
{
    const auto read = common::ReadWholeFile(path.string(), kMaxDocumentBytes);
    if (!read)
        return false;
    bytes.assign(read->begin(), read->end());
    return true;
}

}  // namespace

xml::Node DocumentNodeOf(IXMLDOMNode* node) noexcept
{
    // Gives null for a null pointer and for any node that is not a CDomDocument.
    auto* d = dynamic_cast<CDomDocument*>(node);
    return d ? d->DocumentNode() : nullptr;
}

// The object starts with an empty tree, so the methods can use m_tree without testing for null;
// Loaded keeps this up.
CDomDocument::CDomDocument() : m_tree(DomTree::Create()) {}

NodeRef CDomDocument::Ref() const noexcept
{
    return NodeRef{m_tree, const_cast<CDomDocument*>(this), m_tree->DocumentNode()};
}

HRESULT CDomDocument::get_documentElement(IXMLDOMElement** element) noexcept
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    // In libxml2 a document begins with the same fields as a node, so the document node can be
    // cast back to xmlDocPtr. A document without a root gives S_FALSE and a null element.
    xml::Node root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(m_tree->DocumentNode()));
    if (!root)
        return S_FALSE;
    ComPtr<IXMLDOMNode> node;
    if (HRESULT hr = WrapNode(Ref(), root, &node); FAILED(hr))
        return hr;
    return node.As(element);
}

HRESULT CDomDocument::createElement(BSTR tagName, IXMLDOMElement** element) noexcept
{
    if (!tagName || !element)
        return E_POINTER;
    *element = nullptr;
    try {
        xml::Node node = m_tree->NewElement(std::u16string_view(tagName, StrLen(tagName)));
        if (!node)
            return E_INVALIDARG;
        ComPtr<IXMLDOMNode> wrapper;
        if (HRESULT hr = WrapNode(Ref(), node, &wrapper); FAILED(hr))
            return hr;
        return wrapper.As(element);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomDocument::createProcessingInstruction(BSTR target, BSTR data,
                                                  IXMLDOMProcessingInstruction** instruction) noexcept
{
    if (!target || !instruction)
        return E_POINTER;
    *instruction = nullptr;
    try {
        // A missing data string counts as empty, while a missing target is refused above.
        xml::Node node = m_tree->NewInstruction(std::u16string_view(target, StrLen(target)),
                                                data ? std::u16string_view(data, StrLen(data)) : std::u16string_view());
        if (!node)
            return E_INVALIDARG;
        ComPtr<IXMLDOMNode> wrapper;
        if (HRESULT hr = WrapNode(Ref(), node, &wrapper); FAILED(hr))
            return hr;
        return wrapper.As(instruction);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomDocument::createTextNode(BSTR data, IXMLDOMNode** text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    try {
        xml::Node node = m_tree->NewText(data ? std::u16string_view(data, StrLen(data)) : std::u16string_view());
        return WrapNode(Ref(), node, text);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// A null tree means that reading or parsing failed. The document then becomes empty, its former
// content is dropped, and the result is S_FALSE, which FAILED does not treat as an error.
HRESULT CDomDocument::Loaded(std::shared_ptr<DomTree> tree, VARIANT_BOOL* isSuccessful) noexcept
{
    const bool ok = tree != nullptr;
    try {
        // If Create throws, the assignment has not happened and the old tree stays in place.
        m_tree = ok ? std::move(tree) : DomTree::Create();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (isSuccessful)
        *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok ? S_OK : S_FALSE;
}

// An unsupported source gives E_INVALIDARG and leaves the current document alone, whereas a source
// that cannot be read or parsed goes through Loaded and empties it.
HRESULT CDomDocument::load(VARIANT source, VARIANT_BOOL* isSuccessful) noexcept
{
    if (isSuccessful)
        *isSuccessful = VARIANT_FALSE;
    try {
        std::string bytes;
        if (source.vt == VT_BSTR && source.bstrVal) {
            if (!ReadFile(PathOf(source.bstrVal), bytes))
                return Loaded(nullptr, isSuccessful);
        } else if (source.vt == VT_UNKNOWN && source.punkVal) {
            ComPtr<IStream> stream;
            if (FAILED(source.punkVal->QueryInterface(IStream::iid, stream.PutVoid())))
                return E_INVALIDARG;
            if (!ReadStream(stream.Get(), bytes))
                return Loaded(nullptr, isSuccessful);
        } else {
            return E_INVALIDARG;
        }
        return Loaded(DomTree::Parse(bytes), isSuccessful);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomDocument::loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) noexcept
{
    if (isSuccessful)
        *isSuccessful = VARIANT_FALSE;
    try {
        return Loaded(DomTree::ParseText(xml ? std::u16string_view(xml, StrLen(xml)) : std::u16string_view()),
                      isSuccessful);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomDocument::save(VARIANT destination) noexcept
{
    try {
        // Done before the destination is touched, so a failed serialisation cannot damage an
        // existing file.
        const std::string bytes = m_tree->Save();
        if (bytes.empty())
            return E_FAIL;
        if (destination.vt == VT_UNKNOWN && destination.punkVal) {
            ComPtr<IStream> stream;
            if (FAILED(destination.punkVal->QueryInterface(IStream::iid, stream.PutVoid())))
                return E_INVALIDARG;
            return WriteStream(stream.Get(), bytes);
        }
        if (destination.vt != VT_BSTR || !destination.bstrVal)
            return E_INVALIDARG;
        // The file is replaced only by a complete new one, and only a
        // regular file is.
        const std::string path = PathOf(destination.bstrVal).string();
        // ReplaceFile returns an error value, so a result that tests true means failure.
        return common::ReplaceFile(path, bytes.data(), bytes.size()) ? E_ACCESSDENIED : S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomDocument::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_DOMDocument;
    return S_OK;
}

// Changes are not tracked: a caller that asks always saves.
HRESULT CDomDocument::IsDirty() noexcept { return S_OK; }

HRESULT CDomDocument::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    try {
        std::string bytes;
        // Unlike load, a failed read returns here without calling Loaded, so the current tree
        // survives.
        if (!ReadStream(stream, bytes))
            return STG_E_READFAULT;
        VARIANT_BOOL ok = VARIANT_FALSE;
        HRESULT hr = Loaded(DomTree::Parse(bytes), &ok);
        // Loaded reports a parse failure as S_FALSE, which passes FAILED, so ok decides between
        // S_OK and E_FAIL.
        return FAILED(hr) ? hr : ok ? S_OK : E_FAIL;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// The flag for clearing the changed state is ignored, because no such state is kept.
HRESULT CDomDocument::Save(IStream* stream, BOOL) noexcept
{
    if (!stream)
        return E_POINTER;
    try {
        const std::string bytes = m_tree->Save();
        return bytes.empty() ? E_FAIL : WriteStream(stream, bytes);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDomDocument::GetSizeMax(ULARGE_INTEGER*) noexcept { return E_NOTIMPL; }

}  // namespace kv::xmldom
