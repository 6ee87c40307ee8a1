// The calendar view type manager: the designer's tree, the types, storage,
// XML, undo and the clipboard, over the view type list of model/.
#include "TypeManager.h"

#include "FormCalViewTypeInfo.h"
#include "Orvane.h"
#include "model/CalViewTypeTree.h"
#include "model/CalViewTypesUndo.h"
#include "model/CalViewTypesXml.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

namespace orvane {

using common::Guarded;

namespace {

// Answers the designer's requests from one list of view types, m_types, leaving the tree, XML,
// undo and record formats to the model functions. Lookups wrap a record of the list in a new info
// object, so edits through it reach the list directly. Creating, pasting, deleting, clearing and
// loading from storage raise m_undo.modified, and the undo methods pass m_undo on together with
// the list. Copy and paste exchange one record through a global memory block in the clipboard
// format registered at load.
constexpr const OLECHAR* kFormViewsStream = u"FormViews";

// Closes the clipboard when the operation leaves, however it leaves.
struct OpenClipboardScope {
    // Remembers whether the clipboard was really opened: after a failed open the destructor must
    // not close it.
    bool open = OpenClipboard(nullptr) != FALSE;
    ~OpenClipboardScope()
    {
        if (open)
            CloseClipboard();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// IFormViewTypeManager

HRESULT CTypeManager::Clear() noexcept
{
    if (m_types.Clear())
        m_undo.modified = true;
    return S_OK;
}

std::vector<tavrin::kit::DesignerNode> CTypeManager::DesignerTree() const { return CalViewTypeTree(m_types); }

std::vector<tavrin::kit::FormViewDesc> CTypeManager::FormViewDescs(const GUID& dataFormTypeID) const
{
    return CalViewDescs(m_types, dataFormTypeID);
}

HRESULT CTypeManager::GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept
{
    if (!provider)
        return E_INVALIDARG;
    *provider = nullptr;
    if (nodeType != kCalViewTypeKind)
        return E_FAIL;
    kv::ComPtr<IFormCalViewTypeInfo> info;
    KV_TRY(GetFormViewTypeInfo(id, &info));
    // The info object is its own page provider; the reference taken here keeps it alive after the
    // local pointer goes.
    return info->QueryInterface(ISpecifyPropertyPages::iid, reinterpret_cast<void**>(provider));
}

HRESULT CTypeManager::CreateElement(GUID nodeType, GUID, GUID* newNodeType, GUID* newID) noexcept
{
    // New types are made on the folder; for any other node the call succeeds with both outs
    // untouched.
    if (nodeType != kCalFolderKind)
        return S_OK;
    return Guarded([&] {
        const GUID made = m_types.Create()->typeID;
        // Comes after Create, so an exception there leaves the flag as it was.
        m_undo.modified = true;
        if (newNodeType)
            *newNodeType = kCalViewTypeKind;
        if (newID)
            *newID = made;
        return S_OK;
    });
}

HRESULT CTypeManager::DeleteElement(GUID nodeType, GUID id) noexcept
{
    // The result is dropped, so an ID that is not in the list also ends in S_OK.
    if (nodeType == kCalViewTypeKind)
        DeleteFormViewType(id);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Copy and paste: one record in the record stream format in a global block
// under "TCCF_CAL_FORM_VIEW".

HRESULT CTypeManager::CanCopyElement(GUID nodeType, GUID) noexcept
{
    return nodeType == kCalViewTypeKind ? S_OK : S_FALSE;
}

HRESULT CTypeManager::CopyElement(GUID nodeType, GUID id) noexcept
{
    kv::ComPtr<IStream> stream;
    // FALSE means that releasing the stream does not free the block. Each way out below must
    // therefore either free it or hand it to the clipboard.
    KV_TRY(CreateStreamOnHGlobal(nullptr, FALSE, &stream));
    HGLOBAL block = nullptr;
    const bool haveBlock = SUCCEEDED(GetHGlobalFromStream(stream, &block));
    OpenClipboardScope clipboard;
    if (!clipboard.open) {
        if (haveBlock)
            GlobalFree(block);
        return E_FAIL;
    }
    EmptyClipboard();
    HRESULT saved = E_FAIL;
    if (nodeType == kCalViewTypeKind) {
        kv::ComPtr<IFormCalViewTypeInfo> info;
        if (SUCCEEDED(GetFormViewTypeInfo(id, &info)))
            saved = info->Save(stream);
    }
    // Ownership passes with a successful SetClipboardData; freeing the block after that would
    // destroy the clipboard's data.
    if (SUCCEEDED(saved) && haveBlock && SetClipboardData(Library().calFormViewTypeFormat, block))
        return S_OK;  // the clipboard owns the block
    // The clipboard did not take the block, so it is still ours to free. A failed save is not
    // reported to the caller.
    if (haveBlock)
        GlobalFree(block);
    return S_OK;
}

HRESULT CTypeManager::CanPasteToElement(GUID nodeType, GUID) noexcept
{
    const UINT format = Library().calFormViewTypeFormat;
    const bool target = nodeType == kCalViewTypeKind || nodeType == kCalFolderKind;
    // The format is 0 if its registration failed, and then nothing can be pasted.
    return target && format && IsClipboardFormatAvailable(format) ? S_OK : S_FALSE;
}

// A copied type pastes onto the folder as well as onto a type, as the
// designer offers both.
HRESULT CTypeManager::PasteToElement(GUID nodeType, GUID, GUID* newNodeType, GUID* newID) noexcept
{
    OpenClipboardScope clipboard;
    if (!clipboard.open)
        return E_FAIL;
    const UINT format = Library().calFormViewTypeFormat;
    if ((nodeType != kCalViewTypeKind && nodeType != kCalFolderKind) || !format ||
        !IsClipboardFormatAvailable(format))
        return S_OK;
    // The block belongs to the clipboard: it is locked, read and unlocked here, but not freed, and
    // it may be used just while the clipboard is open.
    HGLOBAL block = GetClipboardData(format);
    if (!block)
        return S_OK;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
    if (!data)
        return S_OK;
    // GlobalSize may exceed the size that was asked for, so the data can have extra bytes after
    // the record.
    const size_t size = GlobalSize(block);
    HRESULT hr = Guarded([&] {
        // Without a pasted record the list's flag and both outs stay untouched, and the call still
        // gives S_OK.
        if (CalViewTypePtr pasted = PasteCalViewType(m_types, data, size)) {
            m_undo.modified = true;
            if (newNodeType)
                *newNodeType = kCalViewTypeKind;
            if (newID)
                *newID = pasted->typeID;
        }
        return S_OK;
    });
    // Guarded turns an exception into a result, so the unlock is reached on failure too.
    GlobalUnlock(block);
    return hr;
}

// ---------------------------------------------------------------------------
// ICalFormViewTypeManager

HRESULT CTypeManager::GetFormViewTypeIDs(CAUUID* ids) noexcept
{
    if (!ids)
        return E_INVALIDARG;
    // Cleared before anything can fail, so the caller may free the array after any result. An
    // empty list gives count 0, a null array and S_OK.
    ids->cElems = 0;
    ids->pElems = nullptr;
    const auto& types = m_types.Types();
    if (types.empty())
        return S_OK;
    // The array passes to the caller, who frees it with CoTaskMemFree. Three types take 3 x 16 =
    // 48 bytes.
    auto* elems = static_cast<GUID*>(CoTaskMemAlloc(types.size() * sizeof(GUID)));
    if (!elems)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < types.size(); ++i)
        elems[i] = types[i]->typeID;
    ids->cElems = ULONG(types.size());
    ids->pElems = elems;
    return S_OK;
}

HRESULT CTypeManager::GetFormViewTypeInfo(GUID typeID, IFormCalViewTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // When Find gives no record, Create answers E_INVALIDARG. The info object holds the manager,
    // which thus outlives it.
    return CFormCalViewTypeInfo::Create(m_types.Find(typeID), Self(), info);
}

HRESULT CTypeManager::GetFormViewTypeInfoByDFTID(GUID dataFormTypeID, IFormCalViewTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    return CFormCalViewTypeInfo::Create(m_types.FindByDataForm(dataFormTypeID), Self(), info);
}

HRESULT CTypeManager::CreateFormViewType(IFormCalViewTypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    CalViewTypePtr made;
    KV_TRY(Guarded([&] {
        made = m_types.Create();
        return S_OK;
    }));
    m_undo.modified = true;
    // A null info is allowed: the type is made and no object handed out. If making the object
    // fails, the new type stays in the list.
    return info ? CFormCalViewTypeInfo::Create(std::move(made), Self(), info) : S_OK;
}

HRESULT CTypeManager::DeleteFormViewType(GUID typeID) noexcept
{
    if (!m_types.Delete(typeID))
        return E_INVALIDARG;
    m_undo.modified = true;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Persistence

HRESULT CTypeManager::IsDirty() noexcept { return S_OK; }

HRESULT CTypeManager::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IStream> stream;
    // STGM_CREATE replaces the stream of an earlier save, and streams in a compound file must be
    // opened with exclusive sharing.
    KV_TRY(storage->CreateStream(kFormViewsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 &stream));
    common::ByteWriter out(stream.Get());
    return Guarded([&] { return m_types.Save(out); });
}

HRESULT CTypeManager::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IStream> stream;
    KV_TRY(storage->OpenStream(kFormViewsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
    common::ByteReader in(stream.Get());
    const HRESULT hr = Guarded([&] { return m_types.Load(in); });
    // Raised even when the read fails, as the list may have changed by then. A stream that cannot
    // be opened returns earlier, with the list and the flag untouched.
    m_undo.modified = true;
    return hr;
}

HRESULT CTypeManager::GetUndoID(IUndoBuffer* buffer, int* id) noexcept { return m_undo.GetID(buffer, id); }
HRESULT CTypeManager::SetUndoID(int id) noexcept { return m_undo.SetID(id); }

HRESULT CTypeManager::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    return SaveCalViewTypesUndo(m_undo, m_types, buffer, flags);
}

HRESULT CTypeManager::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    return LoadCalViewTypesUndo(m_undo, m_types, storage, flags);
}

HRESULT CTypeManager::SaveXml(IXmlNodeElement* parent) noexcept { return SaveCalViewTypesXml(parent, m_types); }
HRESULT CTypeManager::LoadXml(IXmlNodeElement* parent) noexcept { return LoadCalViewTypesXml(parent, m_types); }

}  // namespace orvane
