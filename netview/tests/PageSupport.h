// The designer as the page tests play it: the host's document types over the
// plan catalogue with the network view type manager found through the
// category, a recording designer site, and a frame window that hosts a page
// the way the designer does (SetObjects, SetSite, SetTypeManager, Activate).
#pragma once

#include "ManagerSupport.h"

#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <vector>

namespace nodrel::test {

// The designer's call-back: what the page told it, in order.
class RecordingSite : public ITMPropertyPageSite {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IUnknown::iid)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++refs; }
    ULONG Release() noexcept override { return --refs; }
    HRESULT ElementChanged(int cookie) noexcept override
    {
        changed.push_back(cookie);
        return S_OK;
    }
    HRESULT ShowElement(int cookie, GUID id) noexcept override
    {
        shown.push_back(id);
        lastCookie = cookie;
        return S_OK;
    }

    ULONG refs = 1;  // held by the test
    std::vector<int> changed;
    std::vector<GUID> shown;
    int lastCookie = 0;
};

inline constexpr GUID kPlanForm = kv::MakeGuid("9253C015-8BBC-4AE7-92EA-5988F7A7D9EE");
inline constexpr GUID kPlanMaster = kv::MakeGuid("36CCF499-E592-4D9C-88EB-86AA6ABFC90C");
inline constexpr GUID kJobsProperty = kv::MakeGuid("CBA955BA-CA70-431E-A0DE-3F56111914C9");
inline constexpr GUID kLinksProperty = kv::MakeGuid("B7B06D30-7858-4580-BB3A-7E1B47BC7675");
inline constexpr GUID kJobLineType = kv::MakeGuid("42780CF6-21D0-406A-A0D8-58E324CE15C1");
inline constexpr GUID kLinkLineType = kv::MakeGuid("9451A1E6-6E49-420C-A0DF-6D840E6318BE");
inline constexpr int kCookie = 17;

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The pages the test held are gone by now: the site must be let go.
    ~PageTest() override;

    // A new page object of class P.
    template <class P>
    kv::ComPtr<P> NewPage()
    {
        P* made = nullptr;
        EXPECT_EQ(kv::CreateObject(&made), S_OK);
        kv::ComPtr<P> page;
        page.Attach(made);
        return page;
    }

    // Activates page on object in the frame, as the designer does.
    HWND Open(IPropertyPage* page, IUnknown* object, bool withTypes = true);

    // The entry of a drop-down list with this text chosen as the user
    // chooses it (the list's CBN_SELENDOK).
    void Choose(int comboID, const std::u16string& text);
    std::u16string Selected(int comboID);
    std::vector<std::u16string> Entries(int comboID);
    // Text typed into an edit (its EN_CHANGE).
    void Type(int editID, const std::u16string& text);

    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<INetFormViewTypeManager> net;
    RecordingSite site;
    HWND frame = nullptr;
    HWND dialog = nullptr;
    kv::ComPtr<IPropertyPage> active;
};

}  // namespace nodrel::test
