// How the tests meet the network view type manager: created by its class ID
// from the test registry, as the host creates it, and small readers of what
// it hands out.
#pragma once

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/module.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodrel::test {

inline kv::ComPtr<INetFormViewTypeManager> NewManager()
{
    kv::ComPtr<INetFormViewTypeManager> manager;
    EXPECT_EQ(CoCreateInstance(CLSID_QMNetFormViewTypeManager, nullptr, CLSCTX_INPROC_SERVER,
                               INetFormViewTypeManager::iid, manager.PutVoid()),
              S_OK);
    return manager;
}

template <class I, class From>
kv::ComPtr<I> As(From* from)
{
    kv::ComPtr<I> to;
    EXPECT_EQ(from->QueryInterface(I::iid, to.PutVoid()), S_OK);
    return to;
}

// The text, or "(null)"; the BSTR is freed.
inline std::u16string Take(BSTR text)
{
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
    SysFreeString(text);
    return s;
}

inline std::vector<GUID> Take(CAUUID ids)
{
    std::vector<GUID> v(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    return v;
}

inline kv::ComPtr<IStorage> MemoryStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    kv::ComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    return storage;
}

}  // namespace nodrel::test
