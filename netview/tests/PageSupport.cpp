/*
 * Sets the stage for property page tests: the host's type manager, the network view type manager
 * obtained from it, and a plain frame window. Open takes a page through the designer's calls and
 * keeps the dialog the page creates; the helpers that choose, read and type look up their controls
 * in that dialog, so Open has to come first. TearDown deactivates the page before the windows are
 * reset, and the destructor then checks that the site was released.
 */
#include "PageSupport.h"

#include "TypeManager.h"  // the host's document types

#include <kvcom/text.h>

namespace nodrel::test {

void PageTest::SetUp()
{
    kv::win::ResetWindowManager();
    kv::SetUserLanguage("ru");
    kvhost::CTypeManager* made = nullptr;
    ASSERT_EQ(kv::CreateObject(&made), S_OK);
    // Attach takes over the reference that CreateObject handed out, without adding another.
    types.Attach(static_cast<ITypeManager2*>(made));
    ASSERT_EQ(types->Init(), S_OK);
    kv::ComPtr<IUnknown> unknown;
    ASSERT_EQ(types->GetFormViewTypeManager(CLSID_QMNetFormViewTypeManager, &unknown), S_OK);
    net = As<INetFormViewTypeManager>(unknown.Get());
    frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 470, 480, nullptr, nullptr, nullptr,
                            nullptr);
}

void PageTest::TearDown()
{
    // The page must be deactivated while its windows still exist, so this precedes the window
    // manager reset.
    if (active)
        active->Deactivate();
    active = nullptr;
    kv::win::ResetWindowManager();
    kv::SetUserLanguage("");
}

// Runs after the derived fixture's members are gone, its page pointer among them. TearDown has
// cleared active, which belongs to this class and would otherwise still hold the page at this
// point.
PageTest::~PageTest() { EXPECT_EQ(site.refs, 1u) << "the page let go of the designer's site"; }

HWND PageTest::Open(IPropertyPage* page, IUnknown* object, bool withTypes)
{
    active = page;
    IUnknown* objects[] = {object};
    EXPECT_EQ(page->SetObjects(object ? 1 : 0, objects), S_OK);
    auto tm = As<ITMPropertyPage>(page);
    EXPECT_EQ(tm->SetSite(&site, kCookie), S_OK);
    if (withTypes)
        EXPECT_EQ(tm->SetTypeManager(CLSID_QMNetFormViewTypeManager, types.Get()), S_OK);
    RECT rc{0, 0, 460, 470};
    EXPECT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
    page->Show(SW_SHOW);
    kv::win::PumpMessages();
    // The frame has no children of its own, so its first child is the window the page has just
    // created.
    dialog = GetWindow(frame, GW_CHILD);
    return dialog;
}

void PageTest::Choose(int comboID, const std::u16string& text)
{
    HWND combo = GetDlgItem(dialog, comboID);
    const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_GE(at, 0) << kv::ToUtf8(text);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
    // CB_SETCURSEL sends the parent no notification, so without this message the page would not
    // learn of the choice.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboID, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

std::u16string PageTest::Selected(int comboID)
{
    HWND combo = GetDlgItem(dialog, comboID);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers CB_ERR, which is negative, when nothing is selected. The marker differs
    // from the "Нет" entry, so tests can tell the two apart.
    if (at < 0)
        return u"<none>";
    char16_t text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::u16string> PageTest::Entries(int comboID)
{
    HWND combo = GetDlgItem(dialog, comboID);
    std::vector<std::u16string> entries;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char16_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

void PageTest::Type(int editID, const std::u16string& text)
{
    SetWindowTextW(GetDlgItem(dialog, editID), text.c_str());
    kv::win::PumpMessages();
}

}  // namespace nodrel::test
