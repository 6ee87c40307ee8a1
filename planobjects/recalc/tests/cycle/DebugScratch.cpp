/*
 * Prints what the event queue and the recalculation engine do with a small plan; apart from the
 * check that the plan was created, nothing is asserted. The first test listens to the plan's
 * events while a job is added and committed. The second drives an engine directly through a
 * minimal site and prints its result codes, then the cell IDs it holds.
 */
#include "PlanFixture.h"
#include "recalc/CellAccess.h"
#include <gtest/gtest.h>
#include <kvcom/object.h>
#include <kvcom/text.h>
#include <cstdio>
using namespace recalctest;
class CSink : public kv::ComImpl<CSink, IEventSink> {
public:
    HRESULT OnEvents(IChangeContext* ctx) noexcept override {
        // Any result but S_OK ends the loop, so S_FALSE stops it just as a failure does.
        for (;;) { kv::ComPtr<IEventItem> it; if (ctx->Next(it.GetAddressOf()) != S_OK) break;
            int k=0,c=0; GUID f{}; it->GetKind(&k); it->GetCode(&c); it->GetFormID(&f);
            std::printf("item kind %d code %d form %s\n", k, c, kv::GuidToUtf8(f).c_str()); }
        return S_OK; }
protected: ~CSink() override = default;
};
TEST(Scratch, Debug) {
    CPlan plan; ASSERT_EQ(plan.Create(), "");
    kv::ComPtr<CSink> sink; kv::CreateObject(sink.GetAddressOf()); plan.events->Advise(sink.Get());
    GUID f{}; plan.form->GetID(&f); std::printf("form %s\n", kv::GuidToUtf8(f).c_str());
    plan.SetProjectStart(Date(2024,1,8));
    auto A = plan.AddJob(u"A", u"2");
    // Read before Commit, while the new job's changes still wait for delivery.
    int n=0; plan.events->GetPendingCount(&n); std::printf("pending %d\n", n);
    plan.Commit();
    std::printf("commands %zu\n", Log().commands.size());
    plan.events->Unadvise(sink.Get());
}
#include "recalc/PlanRecalcEngine.h"
class CSite : public kv::ComImpl<CSite, IRecalcModuleSite> {
public:
    // Borrowed without a reference: the plan must outlive the site, and this must be set before
    // GetMaster runs, which dereferences it.
    IMaster* m = nullptr;
    // The caller gets a reference of its own to release.
    HRESULT GetMaster(DWORD, IUnknown** out) noexcept override { *out = m; m->AddRef(); return S_OK; }
protected: ~CSite() override = default;
};
TEST(Scratch, Connect) {
    CPlan plan; ASSERT_EQ(plan.Create(), "");
    kv::ComPtr<CSite> site; kv::CreateObject(site.GetAddressOf()); site->m = plan.master.Get();
    osgard::CPlanRecalcEngine e;
    e.SetSite(site.Get(), 0);
    // Results print as unsigned hex: S_OK gives 0, E_INVALIDARG 80070057.
    std::printf("connect %x\n", unsigned(e.Connect()));
    kv::ComPtr<IUnknown> host; plan.form->GetHost(host.GetAddressOf()); std::printf("form host %p\n", (void*)host.Get());
    for (const char16_t* n : {u"Работа", u"Связь", u"Материал", u"Машина", u"Затраты"}) {
        kv::ComPtr<ILineTypeInfo> info; std::printf("type %x\n", unsigned(plan.types->GetLineTypeInfoByName(n, info.GetAddressOf())));
    }
    for (const char16_t* n : {u"FinishDate", u"Calendar", u"StartDate", u"Filters"}) {
        kv::ComPtr<IProperty> p; std::printf("prop %x\n", unsigned(plan.form->GetPropertyByName(n, p.GetAddressOf())));
    }
    std::printf("resolve %x\n", unsigned(e.ResolveCellIndices()));
    for (int i = 0; i < osgard::JC_COUNT; ++i) std::printf("%d ", e.m_JobCells[i]); std::printf("\n");
    for (int i = 0; i < osgard::LC_COUNT; ++i) std::printf("%d ", e.m_LinkCells[i]); std::printf("\n");
    for (int i = 0; i < osgard::CC_COUNT; ++i) std::printf("%d ", e.m_CostCells[i]); std::printf("\n");
    for (int i = 0; i < osgard::MC_COUNT; ++i) std::printf("%d ", e.m_MaterialCells[i]); std::printf("\n");
}
