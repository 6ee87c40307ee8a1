// What the data objects of every library share, whatever value they hold
// (the host's basic types, the calendar, the resource types, the time
// division): the holder's site and the class object that also tells the data
// type. Their bytes go through ByteIO.h, their undo records through UndoSlot.h.
#pragma once

#include "common/ByteIO.h"
#include "common/Guarded.h"
#include "common/UndoSlot.h"
#include "idl/Data.h"
#include "idl/Host.h"

#include <kvcom/object.h>

namespace common {

// The holder a data object tells about its changes (IData::SetSite). The
// holder keeps the object, so the site is kept without a reference.
class DataSite {
public:
    HRESULT Set(IDataSite* site, ULONG cookie) noexcept
    {
        m_site = site;
        m_cookie = site ? cookie : 0;
        return S_OK;
    }
    // The object stays alive through the call even when the holder lets go
    // of it in there. A change told is counted, with a site or without.
    void Tell(_IData* data) noexcept
    {
        ++m_changes;
        if (!m_site)
            return;
        data->AddRef();
        m_site->OnDataChange(m_cookie, data);
        data->Release();
    }
    // A change told to no one (a format set, a load): counted only.
    void Count() noexcept { ++m_changes; }
    // The changes counted (IDataChangeCount), kept in the room the site's
    // members leave.
    uint32_t Changes() const noexcept { return m_changes; }

private:
    IDataSite* m_site = nullptr;
    ULONG m_cookie = 0;
    uint32_t m_changes = 0;
};

// The class object of a data type: creates T (no aggregation) and tells its
// type ID and name (IDataTypeInfo) from T::kTypeID and T::kTypeName.
template <class T>
class DataTypeFactory : public kv::ComImpl<DataTypeFactory<T>, IClassFactory, IDataTypeInfo> {
public:
    static constexpr bool kLocksModule = false;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override
    {
        return kv::CreatorOf<T>(outer, riid, ppv);
    }
    HRESULT LockServer(BOOL lock) noexcept override
    {
        lock ? kv::Module().Lock() : kv::Module().Unlock();
        return S_OK;
    }
    HRESULT GetTypeID(int* id) noexcept override { return Out(id, T::kTypeID); }
    HRESULT GetTypeName(BSTR* name) noexcept override
    {
        if (!name)
            return E_INVALIDARG;
        *name = SysAllocString(T::kTypeName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

protected:
    ~DataTypeFactory() override = default;
};

template <class T>
HRESULT DataClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<DataTypeFactory<T>>(riid, ppv);
}

}  // namespace common
