// What forms and masters share: an ID, a type, a name and flags, the
// properties of their type, and the storage stream and undo record that
// hold them. PropertyObject keeps, stores and restores that state, asking
// the form or master only for its own part (its masters, its recalc
// modules); CPropertyObject implements, once for both, the members of
// IForm / IMaster, of their dispatch faces, of IPersistStorage and of
// IPersistUndo that need nothing more.
#pragma once

#include "PropertySet.h"
#include "TypeInfos.h"
#include "TypeParts.h"

#include "common/Guarded.h"
#include "common/UndoSlot.h"
#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <string>
#include <vector>

namespace kvhost {

struct ChangeItem;

// The fields a form's or master's stream and undo record begin with.
struct OwnerHead {
    GUID id{};
    GUID typeID{};
    std::u16string name;
    int32_t flags = 0;
};

class PropertyObject : public PropertyOwner {
protected:
    // clsid: what GetClassID answers; stream: the storage's own stream;
    // version: the first byte of that stream and of the undo record.
    PropertyObject(const CLSID& clsid, const char16_t* stream, BYTE version) noexcept
        : m_clsid(clsid), m_stream(stream), m_version(version)
    {
    }
    ~PropertyObject() = default;

    // A fresh ID and the property set's site.
    HRESULT Construct() noexcept;

    HRESULT Identify(const GUID& id) noexcept;
    HRESULT Rename(LPCOLESTR name) noexcept;
    HRESULT PropertyIDs(CAUUID* ids) noexcept;
    HRESULT PropertyByID(const GUID& id, IProperty** property) noexcept;
    HRESULT PropertyByName(LPCOLESTR name, IProperty** property) noexcept;
    // The data object or root line of a property, as IDispatch.
    HRESULT PropertyValue(BSTR name, VARIANT* value) noexcept;
    // The data object of one of the own data cells (what the children ask
    // for as their form's or master's property).
    HRESULT OwnCell(LPCOLESTR name, _IData** out) noexcept;
    HRESULT RunScript(LPCOLESTR name) noexcept;
    HRESULT IDText(BSTR* id) noexcept;
    HRESULT ChangeContext(IDispatch** context) noexcept;
    // Recalculates the children `collect` lists (a form's masters, a
    // master's recalc modules) in turn, with the change context at hand for
    // the while; the first failure is the answer.
    template <class Child, class Collect, class Each>
    HRESULT RecalcAll(IUnknown* context, Collect collect, Each recalc) noexcept;
    // Fills the line event's part of `c` (the line, the changed cell, the
    // removed line object, the payload) and posts it.
    static void PostLineEvent(ChangeItem& c, const LineEvent& e) noexcept;

    HRESULT SaveTo(IStorage* stg) noexcept;
    HRESULT LoadFrom(IStorage* stg) noexcept;
    HRESULT UndoID(IUndoBuffer* buf, int* id) noexcept;
    HRESULT SaveUndoRecord(IUndoBuffer* buf, int flags) noexcept;
    HRESULT LoadUndoRecord(IUndoStorage* st, int flags) noexcept;

    // Takes what a stream or undo record held.
    void Adopt(OwnerHead& head, std::vector<PropertyEntry>& entries) noexcept;

    // ---- what forms and masters do their own way ----
    // Announces a new ID or name set through the interfaces.
    virtual void OnHeadChanged() noexcept = 0;
    // What follows the head in the stream, and the rest of the storage; by
    // default the properties.
    virtual HRESULT SaveBody(IStorage* stg, IStream* s) noexcept;
    // Reads the rest of the stream and of the storage and takes the whole
    // (Adopt) only when all of it is sound.
    virtual HRESULT LoadBody(IStorage* stg, IStream* s, OwnerHead& head) noexcept = 0;
    // What follows the property part in the undo record, and the own undo
    // records of children other than the properties.
    virtual HRESULT WriteUndoBody(IUndoBuffer*) noexcept { return S_OK; }
    virtual HRESULT SaveChildrenUndo(IUndoBuffer*, int) noexcept { return S_OK; }
    // Reads the rest of the undo record and takes the whole; `madeAgain`
    // names (by cookie) the children made again from their record, whose
    // records LoadChildrenUndo then loads whatever.
    virtual HRESULT ApplyUndo(IUndoBuffer* buf, OwnerHead& head, std::vector<PropertyEntry>& entries,
                              std::vector<ULONG>& madeAgain) noexcept = 0;
    virtual HRESULT LoadChildrenUndo(IUndoStorage*, int, const std::vector<ULONG>&) noexcept { return S_OK; }

    const CLSID m_clsid;
    const char16_t* const m_stream;
    const BYTE m_version;

    GUID m_id{};
    GUID m_typeID{};
    std::u16string m_name;
    std::u16string m_typeName;
    int m_flags = 0;
    PropertySet m_props;
    TypeParts m_parts;
    kv::ComPtr<IUnknown> m_context;  // only while Recalc runs
    common::UndoSlot m_undo;
};

template <class Child, class Collect, class Each>
HRESULT PropertyObject::RecalcAll(IUnknown* context, Collect collect, Each recalc) noexcept
{
    if (!context)
        return E_INVALIDARG;
    kv::ComPtr<IUnknown> keep(OwnerUnknown());  // a child may drop the last outside reference
    m_context = context;
    HRESULT first = S_OK;
    // A copy: a child may change the list while it runs.
    std::vector<kv::ComPtr<Child>> children;
    const HRESULT collected = common::Guarded([&] {
        collect(children);
        return S_OK;
    }, E_OUTOFMEMORY);
    if (FAILED(collected)) {
        m_context = nullptr;
        return collected;
    }
    for (auto& c : children) {
        HRESULT hr = recalc(c.Get());
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    m_context = nullptr;
    return first;
}

// The COM face of a form or master over PropertyObject. TypeInfo is its
// type's info (IFormTypeInfo, IMasterTypeInfo), Site what SetSite keeps,
// ChildSite the site it gives its children (masters, recalc modules), made
// with a plain pointer back and detached before it goes; Faces are the
// interfaces before IPersistStorage and IPersistUndo.
template <class Derived, class TypeInfo, class Site, class ChildSite, class... Faces>
class CPropertyObject : public kv::ComImpl<Derived, Faces..., IPersistStorage, IPersistUndo>, public PropertyObject {
    using Com = kv::ComImpl<Derived, Faces..., IPersistStorage, IPersistUndo>;

public:
    using Com::GetTypeInfo;

    HRESULT FinalConstruct() noexcept
    {
        HRESULT hr = Construct();
        if (FAILED(hr))
            return hr;
        return kv::CreateObject(m_childSite.ReleaseAndGetAddressOf(), static_cast<Derived*>(this));
    }
    void FinalRelease() noexcept
    {
        ReleaseChildren();
        if (m_childSite)
            m_childSite->Detach();
        m_props.Detach();
    }

    // IForm, IMaster
    HRESULT GetID(GUID* id) noexcept override { return OutValue(id, m_id); }
    HRESULT SetID(GUID id) noexcept override { return Identify(id); }
    HRESULT GetType(GUID* typeID) noexcept override { return OutValue(typeID, m_typeID); }
    HRESULT GetTypeInfo(TypeInfo** info) noexcept override { return OutHeld(info, m_typeInfo.Get()); }
    HRESULT GetName(BSTR* name) noexcept override { return OutBstr(m_name, name); }
    HRESULT SetName(LPCOLESTR name) noexcept override { return Rename(name); }
    HRESULT GetFlags(int* flags) noexcept override { return OutValue(flags, m_flags); }
    HRESULT GetHost(IUnknown** host) noexcept override
    {
        if (!host)
            return E_INVALIDARG;
        *host = nullptr;
        return m_site ? m_site->GetHost(host) : S_OK;
    }
    HRESULT Init(TypeInfo* info, int) noexcept override
    {
        if (!info)
            return E_INVALIDARG;
        GUID typeID{};
        kv::Bstr typeName;
        int flags = 0;
        HRESULT hr = info->GetTypeID(&typeID);
        if (FAILED(hr) || FAILED(hr = info->GetTypeName(&typeName)) || FAILED(hr = info->GetFlags(&flags)))
            return hr;
        KV_TRY(common::Guarded([&] {
            std::vector<PropertyEntry> entries = m_props.BuildAll(info);
            InitParts(info);
            m_typeID = typeID;
            m_typeName = ToU16(typeName.Get());
            m_name = m_typeName;
            m_flags = flags;
            m_props.Adopt(std::move(entries));
            return S_OK;
        }, E_OUTOFMEMORY));
        AttachType(info);
        m_undo.modified = true;
        return S_OK;
    }
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override { return PropertyIDs(ids); }
    HRESULT GetPropertyCount(int* count) noexcept override { return OutValue(count, int(m_props.Count())); }
    HRESULT GetPropertyByID(GUID id, IProperty** property) noexcept override { return PropertyByID(id, property); }
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept override
    {
        return PropertyByName(name, property);
    }
    HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects*) noexcept override { return RunScript(name); }

    // _IForm, _IMaster
    HRESULT get_ID(BSTR* id) noexcept override { return IDText(id); }
    HRESULT get_Name(BSTR* name) noexcept override { return OutBstr(m_name, name); }
    HRESULT put_Name(BSTR name) noexcept override { return Rename(name ? name : u""); }
    HRESULT get_TypeName(BSTR* name) noexcept override { return OutBstr(m_typeName, name); }
    HRESULT get_Property(BSTR name, VARIANT* value) noexcept override { return PropertyValue(name, value); }
    HRESULT get_ChangeContext(IDispatch** context) noexcept override { return ChangeContext(context); }

    // IPersistStorage
    HRESULT GetClassID(CLSID* clsid) noexcept override { return OutValue(clsid, m_clsid); }
    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT Load(IStorage* stg) noexcept override { return LoadFrom(stg); }
    HRESULT Save(IStorage* stg, BOOL) noexcept override { return SaveTo(stg); }
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }

    // IPersistUndo
    HRESULT GetUndoID(IUndoBuffer* buf, int* id) noexcept override { return UndoID(buf, id); }
    HRESULT SetUndoID(int id) noexcept override { return m_undo.SetID(id); }
    HRESULT SaveUndo(IUndoBuffer* buf, int flags) noexcept override { return SaveUndoRecord(buf, flags); }
    HRESULT LoadUndo(IUndoStorage* st, int flags) noexcept override { return LoadUndoRecord(st, flags); }

    // PropertyOwner
    IUnknown* OwnerUnknown() noexcept override { return this->GetUnknown(); }

protected:
    CPropertyObject(const CLSID& clsid, const char16_t* stream, BYTE version) noexcept
        : PropertyObject(clsid, stream, version)
    {
    }
    ~CPropertyObject() override = default;

    // Unsites the children as the object goes.
    virtual void ReleaseChildren() noexcept = 0;
    // What Init adds before it takes the type (a form: its first masters);
    // throws only bad_alloc.
    virtual void InitParts(TypeInfo*) {}
    // Takes the type's info and what comes with it (pages, modules, scripts).
    virtual void AttachType(TypeInfo* info) noexcept = 0;

    kv::ComPtr<TypeInfo> m_typeInfo;
    kv::ComPtr<Site> m_site;
    ULONG m_cookie = 0;
    kv::ComPtr<ChildSite> m_childSite;
};

}  // namespace kvhost
