// What the page tests share: a page site that records the status changes
// and, while `outerHost` is set, offers the external-task services of the
// host's frame; and a fixture with one small plan (a group with two leaf
// jobs) and a page of class Page in a frame window.
#pragma once

#include "PlanFixture.h"

#include "idl/OuterJob.h"

#include <kvcom/clock.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvwin/olectl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <vector>

namespace osgard::pages::test {

// Builds the surroundings a property page needs and drives the page through its COM life. SetUp
// makes the plan, the frame window, the page and its site, in that order; Open hands over the
// objects, activates the page and finds its dialog; TearDown undoes this in reverse. A test that
// opens the page twice calls Deactivate in between. The site keeps the page's status changes,
// which tests read through `site->statuses`.
class CRecordingPageSite : public kv::ComImpl<CRecordingPageSite, IPropertyPageSite, IOuterJobHost,
                                              IOuterJobProvider> {
public:
    HRESULT OnStatusChange(DWORD flags) noexcept override
    {
        statuses.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPageContainer(IUnknown**) noexcept override { return E_NOTIMPL; }
#pragma push_macro("TranslateAccelerator")
#undef TranslateAccelerator
    HRESULT TranslateAccelerator(MSG*) noexcept { return S_FALSE; }
    HRESULT TranslateAcceleratorW(MSG*) noexcept { return S_FALSE; }
#pragma pop_macro("TranslateAccelerator")
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        // Only the two outer-job interfaces are refused; IPropertyPageSite stays available, so the
        // page can still be sited while `outerHost` is false.
        if (!outerHost && (iid == IOuterJobHost::iid || iid == IOuterJobProvider::iid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComImpl::QueryInterface(iid, out);
    }
    HRESULT GetOuterJobProvider(IUnknown** provider) noexcept override
    {
        return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(provider));
    }
    HRESULT ChooseFile(BSTR* path) noexcept override { return kv::Bstr(u"/plans/ext.kvp").CopyTo(path); }
    HRESULT UpdateJob(IUnknown* job) noexcept override
    {
        updated = job != nullptr;
        return S_OK;
    }

    std::vector<DWORD> statuses;
    bool outerHost = true;
    bool updated = false;

protected:
    ~CRecordingPageSite() override = default;
};

// Page is the concrete class, not just IPropertyPage, so derived tests can also call its own
// methods, such as Entries or TotalCost.
template <class Page>
class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Window state is shared by the tests of a process, so each one starts by clearing it.
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        // The expected texts depend on this language: dates such as 9.03.2026 and amounts with a
        // decimal comma such as 350,75.
        kv::SetUserLanguage("ru");
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(recalctest::Date(2026, 3, 2));
        group = plan.AddJob(u"Каркас", u"");
        ASSERT_TRUE(group);
        // Five days against three: with both jobs starting on Monday 2 March, this one sets the
        // group's finish, Friday 6 March.
        first = plan.AddJob(u"Кладка стен", u"5", group.template As<ILine>().Get());
        second = plan.AddJob(u"Монтаж перекрытий", u"3", group.template As<ILine>().Get());
        ASSERT_TRUE(first && second);
        plan.Commit();
        frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                nullptr, nullptr);
        Page* p = nullptr;
        ASSERT_EQ(kv::CreateObject(&p), S_OK);
        page.Attach(p);
        CRecordingPageSite* s = nullptr;
        ASSERT_EQ(kv::CreateObject(&s), S_OK);
        site.Attach(s);
        // The site goes in before any objects or activation, so it is there for the first status
        // change.
        ASSERT_EQ(page->SetPageSite(site.Get()), S_OK);
    }
    void TearDown() override
    {
        // Lets the clock run again in case a test fixed it; otherwise the fixed moment would reach
        // the next test.
        KvFixClock(nullptr);
        page->Deactivate();
        // The page may hold a reference to its site, so the link is cut before the page itself is
        // released.
        page->SetPageSite(nullptr);
        page = nullptr;
        kv::SetUserLanguage("");
        kv::win::ResetWindowManager();
    }

    // Taken by value because SetObjects wants a non-const array of pointers.
    void Open(std::vector<IUnknown*> objects)
    {
        ASSERT_EQ(page->SetObjects(ULONG(objects.size()), objects.data()), S_OK);
        RECT rc{0, 0, kWidth, kHeight};
        ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
        page->Show(SW_SHOW);
        // The page's dialog is found as the frame's first child, which is why an earlier
        // activation has to be ended before a new one.
        dlg = GetWindow(frame, GW_CHILD);
        ASSERT_TRUE(dlg);
    }
    void Open(std::initializer_list<IPlanJobLine*> jobs)
    {
        std::vector<IUnknown*> objects;
        for (IPlanJobLine* job : jobs)
            objects.push_back(job);
        Open(objects);
    }

    static constexpr int kWidth = 480, kHeight = 460;
    // Declared ahead of the jobs and the page, and so destroyed after them.
    recalctest::CPlan plan;
    kv::ComPtr<IPlanJobLine> group, first, second;
    HWND frame = nullptr, dlg = nullptr;
    kv::ComPtr<Page> page;
    kv::ComPtr<CRecordingPageSite> site;
};

}  // namespace osgard::pages::test
