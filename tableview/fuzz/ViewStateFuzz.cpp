// libFuzzer entry over the table view's stored state: the input is cut into
// "FormViewData", "FontCache", "MasterViewsData" and the uncompressed rows of
// one master view storage ("MasterView1"; packed by the host's compressor,
// with a data cache of three type IDs), and the view loads the storage. What
// loads must save again.
#include "DataCache.h"
#include "PrintEngine.h"
#include "StreamCompressor.h"
#include "TableViewObject.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr DWORD kFuzzCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

template <class T>
void RegisterFuzzClass(const CLSID& clsid)
{
    kv::ComPtr<IClassFactory> factory;
    DWORD cookie = 0;
    if (SUCCEEDED(kv::ClassObjectOf<T>(IClassFactory::iid, factory.PutVoid())))
        CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

bool PutBytes(IStorage* storage, const char16_t* name, const uint8_t* data, size_t size)
{
    kv::ComPtr<IStream> stream;
    ULONG written = 0;
    return SUCCEEDED(storage->CreateStream(name, kFuzzCreate, 0, 0, &stream)) &&
           (size == 0 || SUCCEEDED(stream->Write(data, ULONG(size), &written)));
}

kv::ComPtr<IStorage> NewFuzzStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), kFuzzCreate, 0, &storage)))
        return nullptr;
    return storage;
}

// The master view storage: a fixed "MasterViewData", the rows packed, and a
// cache of three type IDs.
bool PutMasterView(IStorage* masters, const uint8_t* rows, size_t size)
{
    kv::ComPtr<IStorage> master;
    if (FAILED(masters->CreateStorage(u"MasterView1", kFuzzCreate, 0, 0, &master)))
        return false;
    uint8_t fields[1 + 16 + 4 + 16 + 16 + 4 + 4] = {1};
    if (!PutBytes(master.Get(), u"MasterViewData", fields, sizeof fields))
        return false;
    kv::ComPtr<kvhost::CDataCache> cache;
    if (FAILED(kv::CreateObject(&cache)))
        return false;
    for (uint32_t i = 1; i <= 3; ++i) {
        GUID type{};
        type.Data1 = i;
        int index = 0;
        cache->SetGUID(type, &index);
    }
    kv::ComPtr<IStream> cacheStream, lines, packed;
    kv::ComPtr<kvhost::CStreamCompressor> compressor;
    if (FAILED(master->CreateStream(u"Cache", kFuzzCreate, 0, 0, &cacheStream)) ||
        FAILED(cache->Save(cacheStream.Get())) ||
        FAILED(master->CreateStream(u"LineViews", kFuzzCreate, 0, 0, &lines)) ||
        FAILED(kv::CreateObject(&compressor)) || FAILED(compressor->Init(lines.Get(), &packed, SCM_WRITE)))
        return false;
    ULONG written = 0;
    return size == 0 || SUCCEEDED(packed->Write(rows, ULONG(size), &written));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterFuzzClass<kvhost::CDataCache>(CLSID_DataCache);
    RegisterFuzzClass<kvhost::CStreamCompressor>(CLSID_StreamCompressor);
    RegisterFuzzClass<kvhost::CPrintEngine>(CLSID_PrintEngine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // Three 16-bit lengths, each cut to what is left; the rest are the rows.
    size_t lengths[3];
    const uint8_t* at = data + 6;
    size_t left = size - 6;
    for (int i = 0; i < 3; ++i) {
        lengths[i] = std::min<size_t>(size_t(data[2 * i] | data[2 * i + 1] << 8), left);
        left -= lengths[i];
    }
    kv::ComPtr<IStorage> storage = NewFuzzStorage();
    kv::ComPtr<IStorage> masters;
    if (!storage || !PutBytes(storage.Get(), u"FormViewData", at, lengths[0]) ||
        !PutBytes(storage.Get(), u"FontCache", at + lengths[0], lengths[1]) ||
        !PutBytes(storage.Get(), u"MasterViewsData", at + lengths[0] + lengths[1], lengths[2]) ||
        FAILED(storage->CreateStorage(u"MasterViews", kFuzzCreate, 0, 0, &masters)) ||
        !PutMasterView(masters.Get(), at + lengths[0] + lengths[1] + lengths[2], left) ||
        FAILED(masters->Commit(STGC_DEFAULT)))
        return 0;
    masters = nullptr;

    kv::ComPtr<tavrin::CTableFormViewObject> view;
    if (FAILED(kv::CreateObject(&view)))
        return 0;
    if (SUCCEEDED(view->Load(storage.Get()))) {
        kv::ComPtr<IStorage> again = NewFuzzStorage();
        if (again && FAILED(view->Save(again.Get(), FALSE)))
            std::abort();
    }
    return 0;
}
