#include "Vso2XmlObject.h"

#include "common/files/SafeFile.h"

#include "VsoDocumentReader.h"
#include "VsoMessages.h"
#include "model/VsoXml.h"

#include "common/ByteIO.h"

#include "idl/XmlDom.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <filesystem>

namespace pellix {

namespace {

// The encoding the XML declares and is written in.
constexpr char kXmlEncoding[] = "windows-1251";

[[noreturn]] void Fail(std::u16string_view pattern, HRESULT hr = S_OK, std::u16string_view name = {})
{
    throw VsoConversionError(FailureText(pattern, hr, name));
}

VsoDocument ReadDocument(const std::u16string& fileName)
{
    kv::ComPtr<IStorage> root;
    if (HRESULT hr = StgOpenStorage(fileName.c_str(), nullptr, STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE,
                                    nullptr, 0, &root);
        FAILED(hr))
        Fail(kMsgDocumentOpen, hr);
    return CVsoDocumentReader().Read(root);
}

void SaveBeside(const std::u16string& fileName, const std::string& bytes)
{
    std::filesystem::path path(fileName);
    path.replace_extension(".xml");
    const std::u16string shownPath = path.u16string();
    // The file is replaced only by a complete new one, and only a regular file is.
    if (common::ReplaceFile(path.string(), bytes.data(), bytes.size()))
        Fail(kMsgSave, E_ACCESSDENIED, shownPath);
}

// Into the outside product's document: transacted, so that the document
// changes only when "XmlData" was written whole.
void StoreInside(const std::u16string& fileName, const std::string& bytes)
{
    kv::ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(fileName.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                nullptr, 0, &root);
    if (FAILED(hr))
        Fail(kMsgOpenForWriting, hr);
    kv::ComPtr<IStream> stream;
    if (FAILED(hr = root->CreateStream(u"XmlData", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream))) {
        root->Revert();
        Fail(kMsgXmlDataCreate, hr);
    }
    hr = common::WriteExact(stream.Get(), bytes.data(), ULONG(bytes.size()));
    stream = nullptr;
    if (SUCCEEDED(hr))
        hr = root->Commit(0);
    if (FAILED(hr)) {
        root->Revert();
        Fail(kMsgXmlDataWrite, hr);
    }
}

// The platform's XML document object, empty.
kv::ComPtr<IXMLDOMDocument> CreateXmlObject()
{
    CLSID clsid{};
    kv::ComPtr<IXMLDOMDocument> dom;
    if (FAILED(CLSIDFromProgID(kXmlDomProgId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IXMLDOMDocument::iid, dom.PutVoid())) || !dom)
        Fail(kMsgXmlCreate);
    return dom;
}

// The saved text read into the document object, so that it holds exactly
// what the file and the stream hold.
void LoadXmlObject(IXMLDOMDocument* dom, const std::string& bytes)
{
    kv::ComPtr<IPersistStream> persist;
    kv::ComPtr<IStream> stream;
    LARGE_INTEGER start{};
    if (FAILED(dom->QueryInterface(IPersistStream::iid, persist.PutVoid())) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        FAILED(common::WriteExact(stream.Get(), bytes.data(), ULONG(bytes.size()))) ||
        FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) || FAILED(persist->Load(stream.Get())))
        Fail(kMsgUnknown);
}

HRESULT Answer(BSTR* resultText, std::u16string_view text, HRESULT hr) noexcept
{
    *resultText = SysAllocStringLen(text.data(), UINT(text.size()));
    return *resultText || text.empty() ? hr : E_OUTOFMEMORY;
}

}  // namespace

void CVso2XmlObject::Run(const std::u16string& fileName, ULONG flags, IUnknown** xmlObject)
{
    // The document object is created before anything is read; it is handed
    // out only when everything asked for succeeded.
    kv::ComPtr<IXMLDOMDocument> dom;
    if (flags & VSO2XML_RETURN_OBJECT)
        dom = CreateXmlObject();
    const VsoDocument document = ReadDocument(fileName);
    const std::string bytes = BuildVsoXml(document)->Save(kXmlEncoding);
    if (bytes.empty())
        Fail(kMsgUnknown);
    if (flags & VSO2XML_SAVE_FILE)
        SaveBeside(fileName, bytes);
    if (flags & VSO2XML_STORE_STREAM)
        StoreInside(fileName, bytes);
    if (dom) {
        LoadXmlObject(dom.Get(), bytes);
        *xmlObject = dom.Detach();
    }
}

HRESULT CVso2XmlObject::Convert(BSTR fileName, ULONG flags, IUnknown** document, BSTR* resultText) noexcept
{
    if (!fileName)
        return E_POINTER;
    if ((flags & VSO2XML_RETURN_OBJECT) && !document)
        return E_INVALIDARG;
    if (!resultText)
        return E_POINTER;
    if (document)
        *document = nullptr;
    try {
        Run(std::u16string(fileName, kv::StrLen(fileName)), flags, document);
    } catch (const VsoConversionError& e) {
        return Answer(resultText, e.Message(), E_FAIL);
    } catch (...) {
        return Answer(resultText, kMsgUnknown, E_FAIL);
    }
    return Answer(resultText, u"", S_OK);
}

}  // namespace pellix
