/*
 * Feeds arbitrary bytes to a live network view and to its settings reader, and reports whether the
 * rules that must hold afterwards still do. The constructor builds one plan of two linked jobs
 * with a view over it, and Feed() reuses both, so what one input loads is still in the view for
 * the next. The job and link counts taken at construction are the measure for the plan.
 * SavedStream() goes the other way and yields a well-formed stream as a seed. With KV_FUZZ_MAIN
 * the fuzzer's entry points share one such object, and a false from Feed() becomes an abort.
 */
#include "NetViewDataFuzz.h"

#include "Edits.h"
#include "NetFormView.h"
#include "NetViewSettings.h"
#include "PlanSession.h"
#include "ViewFrame.h"
#include "ViewSite.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvstorage/storage.h>
#include <kvwin/user.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nodrel::view::test {

namespace {

// Streams inside a compound file must be opened with exclusive sharing, so the same mode serves
// the storage and the stream created in it.
constexpr DWORD kNetFuzzCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A compound file in memory. TRUE ties the memory block to the last release, and null comes back
// if either step fails, so callers test the result.
kv::ComPtr<IStorage> NetFuzzStorage() noexcept
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), kNetFuzzCreate, 0, &storage)))
        return {};
    return storage;
}

kv::ComPtr<IStream> NetFuzzStream(const uint8_t* data, size_t size) noexcept
{
    kv::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return {};
    ULONG written = 0;
    stream->Write(data, ULONG(size), &written);
    // Writing leaves the position at the end; without going back, a reader would see an empty
    // stream.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

int NetFuzzCount(ILine* lines) noexcept
{
    int count = 0;
    lines->GetSubLineCount(GUID{}, &count, FALSE);
    return count;
}

}  // namespace

// Each early return leaves m_view null, and Feed() and SavedStream() check for that before they
// use the view.
CNetViewDataFuzz::CNetViewDataFuzz()
{
    KvGdiInstall();
    m_plan = std::make_unique<korvelt::PlanSession>();
    SYSTEMTIME start{};
    start.wYear = 2027;
    start.wMonth = 3;
    start.wDay = 1;
    m_plan->CreateNew(start);
    m_main = CreateWindowExW(0, u"STATIC", u"main", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    if (!m_main || FAILED(kv::CreateObject(&m_site, m_main, m_plan->Document())))
        return;
    GUID formType{}, formId{};
    m_plan->Form()->GetType(&formType);
    m_plan->Form()->GetID(&formId);
    const GUID viewType = kvview::FirstFormViewType(m_plan->Document(), CLSID_QMNetFormViewTypeManager, formType);
    const kv::ComPtr<ILine> a = korvelt::InsertJob(*m_plan, m_plan->Jobs(), "1", "Кладка стен", "4дн");
    const kv::ComPtr<ILine> b = korvelt::InsertJob(*m_plan, m_plan->Jobs(), "2", "Кровля", "2дн");
    korvelt::AddLink(*m_plan, a.Get(), b.Get(), korvelt::LinkKind::FinishStart, 0);
    m_plan->Recalculate();
    // Counted after the recalculation and before a view exists, so a change made by the view would
    // show against these numbers.
    m_jobs = NetFuzzCount(m_plan->Jobs());
    m_links = NetFuzzCount(m_plan->Links());

    kv::ComPtr<CNetFormView> view;
    if (FAILED(kv::CreateObject(&view)))
        return;
    view->SetSite(m_site.Get());
    view->SetDataFormID(formId);
    if (FAILED(view->CreateWnd(m_main)) || FAILED(view->Init(CLSID_QMNetFormViewTypeManager, viewType)))
        return;
    // Kept only once site, form, window and view type are all in place, so a half-built view is
    // never fed.
    m_view = view;
}

CNetViewDataFuzz::~CNetViewDataFuzz()
{
    // Taken down in reverse: the view before its site and parent window, and the plan last because
    // the others refer to its document.
    m_view = nullptr;
    m_site = nullptr;
    if (m_main)
        DestroyWindow(m_main);
    m_plan.reset();
}

// Any failure to save or open gives an empty vector.
std::vector<uint8_t> CNetViewDataFuzz::SavedStream()
{
    std::vector<uint8_t> bytes;
    kv::ComPtr<IStorage> storage = NetFuzzStorage();
    kv::ComPtr<IStream> stream;
    if (!m_view || !storage || FAILED(m_view->Save(storage.Get(), FALSE)) ||
        FAILED(storage->OpenStream(u"FormNetViewData", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return bytes;
    uint8_t chunk[4096];
    ULONG got = 0;
    // A read of 0 bytes ends the loop. A stream of 5000 bytes comes as 4096, then 904, then 0.
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

// An input the view refuses is a normal outcome and gives true. False means a broken rule, or no
// view to feed.
bool CNetViewDataFuzz::Feed(const uint8_t* data, size_t size)
{
    if (!m_view)
        return false;
    // The whole input as the view's stream.
    if (kv::ComPtr<IStorage> storage = NetFuzzStorage()) {
        kv::ComPtr<IStream> stream;
        if (SUCCEEDED(storage->CreateStream(u"FormNetViewData", kNetFuzzCreate, 0, 0, &stream))) {
            ULONG written = 0;
            stream->Write(data, ULONG(size), &written);
            // The stream is open exclusively, so it has to be released before Load can open it by
            // name.
            stream = nullptr;
            if (SUCCEEDED(m_view->Load(storage.Get()))) {
                // What was taken can be stored again.
                kv::ComPtr<IStorage> again = NetFuzzStorage();
                if (again && FAILED(m_view->Save(again.Get(), FALSE)))
                    return false;
            }
        }
    }
    // Checked after a refused input too: a failed Load must not leave the zoom out of range.
    if (m_view->Zoom() < CNetViewSettings::kMinZoom || m_view->Zoom() > CNetViewSettings::kMaxZoom)
        return false;
    // The stream only informs the view: the plan is as it was.
    if (NetFuzzCount(m_plan->Jobs()) != m_jobs || NetFuzzCount(m_plan->Links()) != m_links)
        return false;

    // The input as a settings block.
    if (kv::ComPtr<IStream> block = NetFuzzStream(data, size)) {
        // The same bytes go straight to the settings reader, from their first byte. Ranges are
        // checked only if the read succeeds; the height is taken without its sign, and the face
        // name must end with a zero inside its array.
        CNetViewSettings settings;
        if (SUCCEEDED(settings.Read(block.Get())) &&
            (settings.zoom < CNetViewSettings::kMinZoom || settings.zoom > CNetViewSettings::kMaxZoom ||
             std::abs(settings.font.lfHeight) > CNetViewSettings::kMaxFontPoints ||
             std::memchr(settings.font.lfFaceName, 0, sizeof settings.font.lfFaceName) == nullptr))
            return false;
    }
    return true;
}

}  // namespace nodrel::view::test

#ifdef KV_FUZZ_MAIN
#include <cstdio>
#include <string>

namespace {

nodrel::view::test::CNetViewDataFuzz* NetFuzzTarget()
{
    // Lives as long as the fuzzer runs.
    static auto* target = new nodrel::view::test::CNetViewDataFuzz;
    return target;
}

}  // namespace

// With KV_FUZZ_SEEDS set, writes the stream of the fixture's view as a seed.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the first NetFuzzTarget() call, because that call builds the plan and the view.
    kv::SetUserLanguage("en");
    const char* dir = std::getenv("KV_FUZZ_SEEDS");
    // Without the variable the test stops here and the target is first built for the first input.
    if (!dir || !NetFuzzTarget()->Ready())
        return 0;
    const std::vector<uint8_t> seed = NetFuzzTarget()->SavedStream();
    if (FILE* f = std::fopen((std::string(dir) + "/net-view-two-jobs").c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer recognises a failing input by the process dying, so a broken rule has to abort.
    if (!NetFuzzTarget()->Feed(data, size))
        std::abort();
    return 0;
}
#endif
