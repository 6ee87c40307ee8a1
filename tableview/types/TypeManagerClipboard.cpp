// The type manager's copy and paste: a master, line or form view type as its
// stream record in a global block under the format of its kind.
#include "TypeManager.h"

#include "TypeInfos.h"
#include "TypeStreams.h"

#include "Tavrin.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <functional>

namespace tavrin::types {

using common::Guarded;

namespace {

bool IsOneOf(const GUID& nodeType, const GUID& a, const GUID& b) { return nodeType == a || nodeType == b; }

// Closes the clipboard when the operation leaves, however it leaves.
struct OpenClipboardScope {
    // Opening can fail, for instance while another window has the clipboard open. The result is
    // kept so that the destructor closes only what this scope opened.
    bool open = OpenClipboard(nullptr) != FALSE;
    ~OpenClipboardScope()
    {
        if (open)
            CloseClipboard();
    }
};

}  // namespace

// A folder and its elements share one format. The root and unknown node types give 0, which the
// paste methods test before asking Windows about it.
UINT CTypeManager::PasteFormat(const GUID& nodeType) noexcept
{
    const ClipboardFormats& formats = Formats();
    if (IsOneOf(nodeType, FVTM_NODE_LINE_VIEW, FVTM_NODE_LINE_VIEWS))
        return formats.lineViewType;
    if (IsOneOf(nodeType, FVTM_NODE_MASTER_VIEW, FVTM_NODE_MASTER_VIEWS))
        return formats.masterViewType;
    if (IsOneOf(nodeType, FVTM_NODE_FORM_VIEW, FVTM_NODE_FORM_VIEWS))
        return formats.formViewType;
    return 0;
}

// S_FALSE is itself a success code, so callers must compare with S_OK; SUCCEEDED would accept
// every node.
HRESULT CTypeManager::CanCopyElement(GUID nodeType, GUID) noexcept
{
    return nodeType == FVTM_NODE_LINE_VIEW || nodeType == FVTM_NODE_MASTER_VIEW || nodeType == FVTM_NODE_FORM_VIEW
               ? S_OK
               : S_FALSE;
}

HRESULT CTypeManager::CopyElement(GUID nodeType, GUID id) noexcept
{
    kv::ComPtr<IStream> stream;
    // The stream allocates its own block and, because of FALSE, does not free it on release. That
    // lets the block pass to the clipboard, and it obliges every other way out to free it.
    KV_TRY(CreateStreamOnHGlobal(nullptr, FALSE, &stream));
    OpenClipboardScope clipboard;
    if (!clipboard.open) {
        HGLOBAL block = nullptr;
        if (SUCCEEDED(GetHGlobalFromStream(stream, &block)))
            GlobalFree(block);
        return E_FAIL;
    }
    EmptyClipboard();

    // An ID that is not found or a folder node leaves this failure in place, so format 0 never
    // reaches SetClipboardData.
    HRESULT saved = E_FAIL;
    UINT format = 0;
    if (nodeType == FVTM_NODE_LINE_VIEW) {
        if (const MasterPtr holder = m_types.FindLineHolder(id)) {
            kv::ComPtr<ILineTblViewTypeInfo> line;
            if (SUCCEEDED(GetLineViewTypeInfo(holder->typeID, id, &line)))
                saved = line->Save(stream);
            format = Formats().lineViewType;
        }
    } else if (nodeType == FVTM_NODE_MASTER_VIEW) {
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        if (SUCCEEDED(GetMasterViewTypeInfo(id, &master)))
            saved = master->Save(stream);
        format = Formats().masterViewType;
    } else if (nodeType == FVTM_NODE_FORM_VIEW) {
        kv::ComPtr<IFormTblViewTypeInfo> form;
        if (SUCCEEDED(GetFormViewTypeInfo(id, &form)))
            saved = form->Save(stream);
        format = Formats().formViewType;
    }
    // The handle is fetched after the record is written, since the stream may reallocate its block
    // as it grows.
    HGLOBAL block = nullptr;
    const bool haveBlock = SUCCEEDED(GetHGlobalFromStream(stream, &block));
    if (saved == S_OK && haveBlock && SetClipboardData(format, block))
        return S_OK;  // the clipboard owns the block
    // Ownership did not pass to the clipboard, so the block is still this method's to free.
    if (haveBlock)
        GlobalFree(block);
    return S_OK;
}

HRESULT CTypeManager::CanPasteToElement(GUID nodeType, GUID) noexcept
{
    const UINT format = PasteFormat(nodeType);
    return format && IsClipboardFormatAvailable(format) ? S_OK : S_FALSE;
}

// Creates a default type in the set, reads the clipboard record over it, then restores the
// identity it was created with. For a line, id names an existing line, and the new one joins the
// first master holding it.
HRESULT CTypeManager::PasteToElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept
{
    // The scope stands outside the guarded body, so the clipboard stays open until the stream over
    // its block has been released.
    OpenClipboardScope clipboard;
    if (!clipboard.open)
        return E_FAIL;
    return Guarded([&] {
        const UINT format = PasteFormat(nodeType);
        if (!format || !IsClipboardFormatAvailable(format))
            return S_OK;
        // The new type, its stream reader and the ID it keeps.
        std::function<HRESULT(IStream*)> load;
        // Loading and renaming differ by kind, so each branch leaves two closures that share the
        // new record, and the steps below stay common.
        std::function<void(const GUID&)> setID;
        GUID made{};
        if (nodeType == FVTM_NODE_LINE_VIEW) {
            const MasterPtr holder = m_types.FindLineHolder(id);
            if (!holder)
                return S_OK;
            LinePtr line = holder->CreateLine();
            // The ID is noted before loading, because the stream's record may replace it.
            made = line->typeID;
            load = [line](IStream* s) { return ReadStream(s, *line); };
            // A pasted line view belongs to the master view type now holding it.
            setID = [line, holder](const GUID& typeID) {
                line->Set(line->typeID, typeID);
                line->Set(line->viewMasterTypeID, holder->typeID);
            };
        } else if (nodeType == FVTM_NODE_MASTER_VIEW) {
            MasterPtr master = m_types.CreateMaster();
            made = master->typeID;
            load = [master](IStream* s) { return ReadStream(s, *master); };
            setID = [master](const GUID& typeID) {
                master->Set(master->typeID, typeID);
                // The lines just read may still name the master they were copied from, so each is
                // pointed at the new one.
                for (const LinePtr& line : master->lines)
                    line->Set(line->viewMasterTypeID, typeID);
            };
        } else if (nodeType == FVTM_NODE_FORM_VIEW) {
            FormPtr form = m_types.CreateForm();
            made = form->typeID;
            load = [form](IStream* s) { return ReadStream(s, *form); };
            setID = [form](const GUID& typeID) { form->Set(form->typeID, typeID); };
        } else {
            return S_OK;  // folders take no paste
        }
        HGLOBAL block = GetClipboardData(format);
        kv::ComPtr<IStream> stream;
        // The clipboard keeps ownership of this block, so the stream is again told not to free it.
        if (!block || FAILED(CreateStreamOnHGlobal(block, FALSE, &stream)))
            return S_OK;
        load(stream);  // a block cut short leaves what was read
        // This must follow the load, or the values read would overwrite it. It runs even after a
        // failed load, so the ID reported below always matches the record.
        setID(made);
        if (newNodeType)
            *newNodeType = nodeType;
        if (newID)
            *newID = made;
        return S_OK;
    });
}

}  // namespace tavrin::types
