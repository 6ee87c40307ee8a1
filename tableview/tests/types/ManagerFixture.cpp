// The manager fixture of the type tests.
#include "ManagerFixture.h"

#include "types/TypeManager.h"
#include "types/TypeStreams.h"

#include <kvcom/variant.h>

namespace tavrin::types::test {

kv::ComPtr<IStorage> MemoryStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    // TRUE makes the byte array free its memory on its last release; the storage holds a reference
    // to it, so returning the storage alone is enough.
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    kv::ComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    return storage;
}

kv::ComPtr<ITableFormViewTypeManager> NewManager(const TypeSet* types)
{
    CTypeManager* made = nullptr;
    EXPECT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<ITableFormViewTypeManager> manager(made);
    // Drops the reference that CreateObject gave; the manager pointer holds its own.
    made->Release();
    // Without types the manager stays as created and Load is not called.
    if (types) {
        kv::ComPtr<IStorage> storage = MemoryStorage();
        EXPECT_EQ(WriteTypeStreams(storage, *types), S_OK);
        EXPECT_EQ(As<IPersistStorage>(manager.Get())->Load(storage), S_OK);
    }
    return manager;
}

// Takes over the string and frees it, so the caller must not use it again. A null string gives
// "(null)", which tells it apart from an empty one.
std::u16string NameOf(BSTR text)
{
    std::u16string name = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
    SysFreeString(text);
    return name;
}

}  // namespace tavrin::types::test
