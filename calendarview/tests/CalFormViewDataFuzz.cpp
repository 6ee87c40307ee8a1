/*
 * Puts a run of bytes into an in-memory compound file and has a fresh calendar view load it.
 * Refused input ends quietly, while accepted input must leave the layout index and year in range
 * and the view able to save itself, or the process aborts. With KV_FUZZ_MAIN defined, the
 * libFuzzer entry points are built as well: initialisation may write a seed file, and each input
 * then goes through the same function the unit tests call.
 */
#include "CalFormViewDataFuzz.h"

#include "CalFormView.h"
#include "support/StateEngine.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdlib>

namespace caltest {

namespace {

// TRUE hands the memory block to the lock bytes, which free it on their last release. An empty
// pointer means that no storage could be made.
kv::ComPtr<IStorage> FuzzStorage() noexcept
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                            &storage)))
        return {};
    return storage;
}

}  // namespace

int FuzzCalFormViewData(const uint8_t* data, size_t size)
{
    kv::ComPtr<IStorage> storage = FuzzStorage();
    if (!storage)
        return 0;
    {
        // The stream is opened for exclusive use, so it has to be released at the end of this
        // block before Load can open it by name.
        kv::ComPtr<IStream> stream;
        if (FAILED(storage->CreateStream(u"FormViewData", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                         &stream)))
            return 0;
        ULONG written = 0;
        stream->Write(data, ULONG(size), &written);
    }
    CCalStateEngine* engine = nullptr;
    orvane::CCalFormView* view = nullptr;
    if (FAILED(kv::CreateObject(&engine)) || FAILED(kv::CreateObject(&view))) {
        if (engine)
            engine->Release();
        return 0;
    }
    // Must come before Load, which answers E_FAIL for a view without a print engine whatever the
    // bytes are.
    view->UsePrintEngine(engine);
    if (SUCCEEDED(view->Load(storage.Get()))) {
        // Whatever was taken stays within what the view can show and store again.
        if (view->LayoutIndexValue() < 0 || view->LayoutIndexValue() > 3 || view->GetYear() < 1 ||
            view->GetYear() > 9999)
            std::abort();
        // A second storage keeps the saved stream apart from the input. Failing to create it is no
        // finding; only a failing Save aborts.
        kv::ComPtr<IStorage> again = FuzzStorage();
        if (again && FAILED(view->Save(again.Get(), TRUE)))
            std::abort();
    }
    view->Release();
    engine->Release();
    return 0;
}

}  // namespace caltest

#ifdef KV_FUZZ_MAIN
#include <cstdio>
#include <string>
#include <vector>

namespace {

// With KV_FUZZ_SEEDS set, writes the stream of a view with changed settings as a seed.
void WriteViewSeed()
{
    const char* dir = std::getenv("KV_FUZZ_SEEDS");
    if (!dir)
        return;
    caltest::CCalStateEngine* engine = nullptr;
    orvane::CCalFormView* view = nullptr;
    if (FAILED(kv::CreateObject(&engine)) || FAILED(kv::CreateObject(&view)))
        return;
    view->UsePrintEngine(engine);
    view->SetYear(2031);
    view->SetFontHeight(14);
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    kv::ComPtr<IStream> stream;
    if (SUCCEEDED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) &&
        SUCCEEDED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                               &storage)) &&
        SUCCEEDED(view->Save(storage.Get(), TRUE)) &&
        SUCCEEDED(storage->OpenStream(u"FormViewData", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
        // Read reports how many bytes it delivered, and only those are written out, so the seed
        // has no padding from the buffer.
        std::vector<uint8_t> data(4096);
        ULONG read = 0;
        stream->Read(data.data(), ULONG(data.size()), &read);
        if (FILE* f = std::fopen((std::string(dir) + "/view-2031").c_str(), "wb")) {
            std::fwrite(data.data(), 1, read, f);
            std::fclose(f);
        }
    }
    view->Release();
    engine->Release();
}

}  // namespace

// libFuzzer calls this once before the first input, so the seed is written a single time per
// process.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteViewSeed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return caltest::FuzzCalFormViewData(data, size);
}
#endif
