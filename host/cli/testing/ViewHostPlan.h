// The host side of the view tests: a new plan of the command-line host
// (starting 1 March 2027), a visible main window of 800 x 600 and the host's
// view site over the plan, with the user's language fixed to English. A view
// fixture derives from it beside ::testing::Test. Header only: the test
// programs that include it link the command-line host and the view host.
#pragma once

#include "PlanSession.h"
#include "ViewFrame.h"
#include "ViewSite.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <memory>

namespace common::testing {

class ViewHostPlan {
protected:
    // The plan's view type manager of viewTypeManager makes its shipped types
    // now, so that they live with the plan and are not counted among the
    // objects a test makes (objectsBefore is taken after).
    void OpenViewHost(const CLSID& viewTypeManager)
    {
        kv::SetUserLanguage("en");
        KvGdiInstall();
        plan = std::make_unique<korvelt::PlanSession>();
        SYSTEMTIME start{};
        start.wYear = 2027;
        start.wMonth = 3;
        start.wDay = 1;
        plan->CreateNew(start);
        main = CreateWindowExW(0, u"STATIC", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(main);
        ASSERT_EQ(kv::CreateObject(&site, main, plan->Document()), S_OK);
        GUID formType{};
        plan->Form()->GetType(&formType);
        kvview::FirstFormViewType(plan->Document(), viewTypeManager, formType);
        objectsBefore = kv::LiveObjectCount();
    }
    void CloseViewHost()
    {
        site = nullptr;
        plan.reset();
        kv::win::ResetWindowManager();
        kv::SetUserLanguage("");
    }

    std::unique_ptr<korvelt::PlanSession> plan;
    HWND main = nullptr;
    kv::ComPtr<kvview::CViewSite> site;
    long objectsBefore = 0;
};

}  // namespace common::testing
