/*
 * Keeps an object's head (id, type, name and flags) together with its properties, and saves and
 * restores them in two ways: in a storage stream and in undo records. Both begin with a version
 * byte and have a fixed field order that the writer and its reader must share. Both readers
 * collect the head in a local OwnerHead and hand it to LoadBody or ApplyUndo; Adopt is the step
 * that takes a head and a property list over. Identify and Rename mark the undo state modified and
 * call OnHeadChanged.
 */
#include "PropertyObject.h"

#include "Catalogue.h"
#include "Changes.h"
#include "Stream.h"
#include "common/Guarded.h"

#include <kvcom/text.h>

namespace kvhost {

namespace {

constexpr ULONG kMaxNameUnits = 4096;

}  // namespace

HRESULT PropertyObject::Construct() noexcept
{
    HRESULT hr = CoCreateGuid(&m_id);
    if (FAILED(hr))
        return hr;
    return m_props.Attach(this);
}

HRESULT PropertyObject::Identify(const GUID& id) noexcept
{
    // An unchanged id returns early, so it neither marks the object modified nor reports a change.
    if (id == m_id)
        return S_OK;
    m_id = id;
    m_undo.modified = true;
    OnHeadChanged();
    return S_OK;
}

HRESULT PropertyObject::Rename(LPCOLESTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    if (m_name == name)
        return S_OK;
    // Copying the name can throw, which a noexcept method must not let out. The modified mark is
    // set only once the new name is in place.
    KV_TRY(common::Guarded([&] {
        m_name = name;
        return S_OK;
    }, E_OUTOFMEMORY));
    m_undo.modified = true;
    OnHeadChanged();
    return S_OK;
}

// ---- properties -----------------------------------------------------------

HRESULT PropertyObject::PropertyIDs(CAUUID* ids) noexcept
{
    return common::Guarded([&] {
        return OutGuids(m_props.IDs(), ids);
    }, E_OUTOFMEMORY);
}

HRESULT PropertyObject::PropertyByID(const GUID& id, IProperty** property) noexcept
{
    if (!property)
        return E_INVALIDARG;
    *property = nullptr;
    int i = m_props.Find(id);
    return i < 0 ? E_INVALIDARG : NewProperty(OwnerUnknown(), m_props.At(size_t(i)), property);
}

HRESULT PropertyObject::PropertyByName(LPCOLESTR name, IProperty** property) noexcept
{
    if (!property || !name)
        return E_INVALIDARG;
    *property = nullptr;
    int i = m_props.FindByName(name);
    return i < 0 ? E_INVALIDARG : NewProperty(OwnerUnknown(), m_props.At(size_t(i)), property);
}

HRESULT PropertyObject::PropertyValue(BSTR name, VARIANT* value) noexcept
{
    if (!value || !name)
        return E_INVALIDARG;
    // VariantInit frees nothing, so the caller must pass a variant that owns nothing. It also
    // leaves the value empty on the failures below.
    VariantInit(value);
    int i = m_props.FindByName(name);
    if (i < 0)
        return E_INVALIDARG;
    IUnknown* child = m_props.At(size_t(i)).Child();
    IDispatch* d = nullptr;
    // An unknown name was E_INVALIDARG above; a known property without a child, or with one that
    // lacks IDispatch, is E_FAIL.
    if (!child || child->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&d)) != S_OK)
        return E_FAIL;
    // The reference from QueryInterface passes to the variant, and clearing the variant releases
    // it.
    value->vt = VT_DISPATCH;
    value->pdispVal = d;
    return S_OK;
}

// S_OK does not promise a cell: a property of the cell type that holds none gives null, so callers
// test *out. On E_INVALIDARG *out is left untouched.
HRESULT PropertyObject::OwnCell(LPCOLESTR name, _IData** out) noexcept
{
    int i = m_props.FindByName(name);
    if (i < 0 || m_props.At(size_t(i)).type != PROPERTY_DATA_CELL)
        return E_INVALIDARG;
    *out = m_props.At(size_t(i)).cell.Get();
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

// ---- scripts and recalculation --------------------------------------------

HRESULT PropertyObject::RunScript(LPCOLESTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    // There is no script engine: a script of the type runs nothing and
    // reports success; a name the type lacks answers S_FALSE, as lines do.
    for (const auto& s : m_parts.scripts)
        if (s == name)
            return S_OK;
    return S_FALSE;
}

HRESULT PropertyObject::IDText(BSTR* id) noexcept
{
    return common::Guarded([&] {
        return OutBstr(kv::GuidToString(m_id), id);
    }, E_OUTOFMEMORY);
}

HRESULT PropertyObject::ChangeContext(IDispatch** context) noexcept
{
    if (!context)
        return E_INVALIDARG;
    *context = nullptr;
    // A missing context, or one without IDispatch, is no failure: the answer is S_OK with null.
    if (m_context)
        m_context->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(context));
    return S_OK;
}

void PropertyObject::PostLineEvent(ChangeItem& c, const LineEvent& e) noexcept
{
    c.object = e.line;
    // The code counts only for a changed cell; the other kinds post 0.
    c.code = e.kind == EK_CELL_CHANGED ? e.code : 0;
    c.line = e.lineObject;
    c.payload = e.payload;
    PostChange(c);
}

// ---- storage --------------------------------------------------------------

HRESULT PropertyObject::SaveTo(IStorage* stg) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    kv::ComPtr<IStream> s;
    HRESULT hr = stg->CreateStream(m_stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
    // LoadFrom reads these in the same order: version, id, type, name, flags. The flags are
    // written as int32_t to fix their stored width.
    if (FAILED(hr) || FAILED(hr = WriteValue(s.Get(), m_version)) || FAILED(hr = WriteValue(s.Get(), m_id)) ||
        FAILED(hr = WriteValue(s.Get(), m_typeID)) || FAILED(hr = WriteText(s.Get(), m_name)) ||
        FAILED(hr = WriteValue(s.Get(), int32_t(m_flags))))
        return hr;
    return SaveBody(stg, s);
}

// Saves the properties alone and leaves the stream unused. SaveTo passes it still open after the
// head, so an override can write on from there.
HRESULT PropertyObject::SaveBody(IStorage* stg, IStream*) noexcept
{
    return m_props.Save(stg);
}

HRESULT PropertyObject::LoadFrom(IStorage* stg) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    // The whole storage is read before anything is taken: a damaged one
    // leaves the object as it was.
    kv::ComPtr<IStream> s;
    BYTE version = 0;
    OwnerHead head;
    HRESULT hr = stg->OpenStream(m_stream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
    if (FAILED(hr) || FAILED(hr = ReadValue(s.Get(), version)))
        return hr;
    // Checked before the rest is read, since the layout of what follows belongs to this version.
    // Only an equal version is accepted, neither older nor newer.
    if (version != m_version)
        return STG_E_OLDFORMAT;
    if (FAILED(hr = ReadValue(s.Get(), head.id)) || FAILED(hr = ReadValue(s.Get(), head.typeID)) ||
        FAILED(hr = ReadText(s.Get(), head.name, kMaxNameUnits)) || FAILED(hr = ReadValue(s.Get(), head.flags)) ||
        FAILED(hr = LoadBody(stg, s, head)))
        return hr;
    // Set only after LoadBody succeeded. The state now comes from the storage, not from an undo
    // record, so it counts as modified.
    m_undo.modified = true;
    return S_OK;
}

// Moves the name and the entries out of its arguments, so the caller must not use them afterwards.
// It does not touch the modified mark.
void PropertyObject::Adopt(OwnerHead& head, std::vector<PropertyEntry>& entries) noexcept
{
    m_id = head.id;
    m_typeID = head.typeID;
    m_name = std::move(head.name);
    m_flags = head.flags;
    m_props.Adopt(std::move(entries));
}

// ---- undo -----------------------------------------------------------------

HRESULT PropertyObject::UndoID(IUndoBuffer* buf, int* id) noexcept
{
    return m_undo.GetID(buf, id);
}

HRESULT PropertyObject::SaveUndoRecord(IUndoBuffer* buf, int flags) noexcept
{
    // The record: the version, the head, the properties and the body of the
    // form or master; then the properties' and the other children's records.
    HRESULT hr = m_undo.Save(buf, flags, [&](IUndoBuffer* record) {
        // LoadUndoRecord reads the same sequence back, so a field added here needs its counterpart
        // there in the same place.
        const int32_t f = m_flags;
        std::u16string name = m_name;
        KV_TRY(record->Write(&m_version, 1));
        KV_TRY(record->Write(&m_id, sizeof m_id));
        KV_TRY(record->Write(&m_typeID, sizeof m_typeID));
        KV_TRY(record->WriteString(name.c_str()));
        KV_TRY(record->Write(&f, sizeof f));
        KV_TRY(m_props.WriteUndo(record));
        return WriteUndoBody(record);
    });
    if (FAILED(hr))
        return hr;
    // The children's records follow the object's own, properties first; loading keeps this order.
    if (FAILED(hr = m_props.SaveChildrenUndo(buf, flags)))
        return hr;
    return SaveChildrenUndo(buf, flags);
}

HRESULT PropertyObject::LoadUndoRecord(IUndoStorage* st, int flags) noexcept
{
    // Filled while the object's own record is read and used after it: they tell the two calls at
    // the end which children were made anew and not just changed.
    std::vector<int> recreated;    // properties made again from their record
    std::vector<ULONG> madeAgain;  // other children made again
    HRESULT hr = m_undo.Load(st, flags, [&](IUndoBuffer* buf) {
        BYTE version = 0;
        OwnerHead head;
        LPWSTR name = nullptr;
        KV_TRY(buf->Read(&version, 1));
        KV_TRY(buf->Read(&head.id, sizeof head.id));
        KV_TRY(buf->Read(&head.typeID, sizeof head.typeID));
        KV_TRY(buf->ReadString(&name));
        KV_TRY(buf->Read(&head.flags, sizeof head.flags));
        // Tested before the property entries are read, so a record of another version changes
        // nothing in the object.
        if (version != m_version)
            return E_FAIL;
        std::vector<PropertyEntry> entries;
        KV_TRY(m_props.ReadUndo(buf, entries, recreated));
        head.name = name ? std::u16string(name) : std::u16string();
        KV_TRY(ApplyUndo(buf, head, entries, madeAgain));
        // The object now equals its record. A failure above returns before this and leaves the
        // mark as it was.
        m_undo.modified = false;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_props.LoadChildrenUndo(st, flags, recreated)))
        return hr;
    return LoadChildrenUndo(st, flags, madeAgain);
}

}  // namespace kvhost
