// The properties of a form or master: data cells (a data object each) and
// data sets (a root line each), built from the owner's type, stored in the
// owner's storage and undo record, and reporting every change to the owner.
#pragma once

#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace kvhost {

// One structural or cell change inside a data set's line tree.
struct LineEvent {
    int kind = 0;                // EK_CELL_CHANGED, EK_LINE_INSERTED, ...
    GUID line{};
    int code = 0;                // the cell ID of a cell change
    IUnknown* lineObject = nullptr;
    std::span<const GUID> payload;  // holder or position line IDs, alive while the event is reported
};

// What a property set asks of the form or master that holds it.
class PropertyOwner {
public:
    virtual void OnPropertyDataChanged(size_t index) noexcept = 0;
    virtual void OnPropertyLineEvent(size_t index, const LineEvent& e) noexcept = 0;
    // A cell's change in a data set's line tree, the most frequent event: an
    // owner that posts it by value takes it here without a LineEvent.
    virtual void OnPropertyCellChanged(size_t index, const GUID& line, int cell) noexcept
    {
        LineEvent e;
        e.kind = EK_CELL_CHANGED;
        e.line = line;
        e.code = cell;
        OnPropertyLineEvent(index, e);
    }
    virtual HRESULT OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept = 0;
    virtual HRESULT OwnerLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept = 0;
    virtual IUnknown* OwnerUnknown() noexcept = 0;
    virtual HRESULT OwnerMasterProperty(LPCOLESTR name, _IData** out) noexcept = 0;
    virtual HRESULT OwnerFormProperty(LPCOLESTR name, _IData** out) noexcept = 0;

protected:
    ~PropertyOwner() = default;
};

// The site that the data objects and root lines of one owner report to. It
// holds a plain pointer to its owner, which detaches it before it goes, so
// no reference cycle arises.
class CPropertySite : public kv::ComImpl<CPropertySite, IDataSite, ILineSite> {
public:
    explicit CPropertySite(PropertyOwner* owner) : m_owner(owner) {}
    void Detach() noexcept { m_owner = nullptr; }

    HRESULT OnDataChange(ULONG cookie, _IData* data) noexcept override;
    HRESULT OnCellDataChanged(ULONG cookie, GUID line, int cell) noexcept override;
    HRESULT OnSubLineAdded(ULONG cookie, GUID line, int flags) noexcept override;
    HRESULT OnSubLineRemoved(ULONG cookie, IUnknown* line, GUID holder) noexcept override;
    HRESULT OnSubLineMoved(ULONG cookie, GUID line, GUID oldPos, GUID newPos) noexcept override;
    HRESULT OnLineLevelChanged(ULONG cookie, GUID line, GUID oldHost, GUID newHost) noexcept override;
    HRESULT GetLineTypeInfo(ULONG cookie, GUID id, ILineTypeInfo** out) noexcept override;
    HRESULT GetLineTypeInfoByName(ULONG cookie, BSTR name, ILineTypeInfo** out) noexcept override;
    HRESULT GetLevel(ULONG cookie, int* level) noexcept override;
    HRESULT GetHost(ULONG cookie, IUnknown** host) noexcept override;
    HRESULT GetMasterProperty(BSTR name, _IData** data) noexcept override;
    HRESULT GetFormProperty(BSTR name, _IData** data) noexcept override;

protected:
    ~CPropertySite() override = default;

private:
    // Hands one event of a data set's line tree to the owner.
    HRESULT Report(ULONG cookie, int kind, const GUID& line, int code, IUnknown* lineObject,
                   std::initializer_list<GUID> payload) noexcept;

    PropertyOwner* m_owner;
};

struct PropertyEntry {
    GUID id{};
    int type = 0;  // PROPERTY_DATA_CELL or PROPERTY_DATA_SET
    std::u16string name;
    int flags = 0;
    CLSID clsid{};  // the data object's or the root line's class
    GUID setType{};
    kv::ComPtr<_IData> cell;
    kv::ComPtr<ILine> root;

    IUnknown* Child() const noexcept;
};

// IProperty over one entry; it keeps the owner alive.
HRESULT NewProperty(IUnknown* owner, const PropertyEntry& e, IProperty** out) noexcept;

// Creates a data object: the host's own types directly, others by class.
HRESULT CreateDataObject(REFCLSID clsid, _IData** out) noexcept;

class PropertySet {
public:
    PropertySet() = default;
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;
    ~PropertySet() { Detach(); }

    HRESULT Attach(PropertyOwner* owner) noexcept;
    // Unsites every data object and root line and cuts the site from the owner.
    void Detach() noexcept;

    size_t Count() const noexcept { return m_entries.size(); }
    const PropertyEntry& At(size_t i) const noexcept { return m_entries[i]; }
    int Find(const GUID& id) const noexcept;
    // A-Z case ignored; the first of equal names. Answered from an index of
    // the names kept with the entries.
    int FindByName(std::u16string_view name) const noexcept;
    std::vector<GUID> IDs() const;

    // A new entry from a property of the owner's type (not yet sited).
    HRESULT Build(IPropertyInfo* info, PropertyEntry& out) noexcept;
    // New entries for every property of the owner's type (IFormTypeInfo or
    // IMasterTypeInfo); throws only bad_alloc.
    template <class TypeInfo>
    std::vector<PropertyEntry> BuildAll(TypeInfo* info);
    // Replaces every entry; the old ones are unsited, the new ones sited.
    void Adopt(std::vector<PropertyEntry> entries) noexcept;

    // The streams "Properties" and "DataCache" of the owner's storage.
    HRESULT Save(IStorage* stg) noexcept;
    // Reads into `out` without touching the set; a damaged stream or an
    // unregistered class fails the whole read.
    HRESULT Read(IStorage* stg, std::vector<PropertyEntry>& out) noexcept;

    // The property part of the owner's undo record, then the children's own.
    HRESULT WriteUndo(IUndoBuffer* buf) noexcept;
    HRESULT SaveChildrenUndo(IUndoBuffer* buf, int flags) noexcept;
    // Reads the property part; children missing or replaced since are made
    // again from their class and marked to load their record whatever.
    HRESULT ReadUndo(IUndoBuffer* buf, std::vector<PropertyEntry>& out, std::vector<int>& recreated) noexcept;
    HRESULT LoadChildrenUndo(IUndoStorage* st, int flags, const std::vector<int>& recreated) noexcept;

private:
    void Site(size_t i) noexcept;
    static void Unsite(PropertyEntry& e) noexcept;
    // Rebuilds m_byName from m_entries; every change of the entries calls it.
    void IndexNames() noexcept;

    std::vector<PropertyEntry> m_entries;
    // Open addressing over the names' case-folded hashes: a power of two
    // slots, at least twice the entries, or none when the index could not
    // be made (FindByName then walks).
    struct NameSlot {
        uint32_t entry = 0;  // entry index + 1; 0: an empty slot
        uint32_t hash = 0;
    };
    std::vector<NameSlot> m_byName;
    kv::ComPtr<CPropertySite> m_site;
    PropertyOwner* m_owner = nullptr;
};

template <class TypeInfo>
std::vector<PropertyEntry> PropertySet::BuildAll(TypeInfo* info)
{
    std::vector<PropertyEntry> entries;
    CAUUID ids{};
    if (FAILED(info->GetPropertyIDs(&ids)))
        return entries;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IPropertyInfo> p;
        PropertyEntry e;
        // A property whose data type or line class is missing is left out,
        // as the document leaves out its own.
        if (SUCCEEDED(info->GetPropertyInfo(ids.pElems[i], &p)) && p && SUCCEEDED(Build(p, e)))
            entries.push_back(std::move(e));
    }
    CoTaskMemFree(ids.pElems);
    return entries;
}

}  // namespace kvhost
