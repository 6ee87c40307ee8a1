// The change items the calendar view follows: which of them rebuild the
// index of job days, which repaint the window and which make the layout
// anew, over the fixture plan bound to a view with its window.
#include "CalFormView.h"
#include "EventService.h"
#include "idl/Host.h"
#include "support/FixturePlan.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using caltest::Date;
using caltest::FixturePlan;

// The form IDs differ so that a case can tell an item of the view's own form from one of a foreign
// form. SetUp gives the view the first form ID and the calendar property ID, while the
// SelectCurDate ID goes onto the plan's form as a named property.
constexpr GUID kEventsOwnForm = kv::MakeGuid("{5D1B7E20-3C44-4A8B-9F61-2E7A0C9B4D13}");
constexpr GUID kEventsOtherForm = kv::MakeGuid("{6E2C8F31-4D55-4B9C-A072-3F8B1DAC5E24}");
constexpr GUID kEventsCalendarProp = kv::MakeGuid("{7F3D9042-5E66-4CAD-B183-409C2EBD6F35}");
constexpr GUID kEventsSelectCurDateProp = kv::MakeGuid("{80E4A153-6F77-4DBE-8294-51AD3FCE7046}");

// Plays the host's change context for one call of OnEvents. A test fills items directly, and the
// view reads them through Next. The destructor is protected, so a batch lives on the heap and goes
// with its last Release.
class CEventBatch : public kv::ComImpl<CEventBatch, IChangeContext> {
public:
    HRESULT Next(IEventItem** item) noexcept override
    {
        // The end is S_FALSE, a success code, so a reader that tests only with SUCCEEDED would not
        // stop here.
        if (m_next >= items.size())
            return S_FALSE;
        return items[m_next++].CopyTo(item);
    }
    HRESULT Reset() noexcept override { return (m_next = 0), S_OK; }
    HRESULT GetStamp(int* stamp) noexcept override { return (*stamp = 0), S_OK; }
    HRESULT GetCount(int* count) noexcept override { return (*count = int(items.size())), S_OK; }

    std::vector<kv::ComPtr<IEventItem>> items;

protected:
    ~CEventBatch() override = default;

private:
    size_t m_next = 0;
};

// Binds the plan's form, with one job on 3 and 4 March 2031, to a view that has a real window.
// Repaints can therefore be read from the window's update region, and rebuilds from IsJobDay.
struct CalEventsFixture : ::testing::Test {
    void SetUp() override
    {
        parent = CreateWindowExW(0, u"STATIC", u"", WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        ASSERT_EQ(view->CreateWnd(parent), S_OK);
        MoveWindow(view->GetWindow(), 0, 0, 600, 400, TRUE);
        const SYSTEMTIME start = Date(2031, 3, 3), finish = Date(2031, 3, 4);
        plan.AddJob(u"1", u"Котлован", &start, &finish);
        // Kept as a member so that a test can change the value in place after the form holds it,
        // without the view being told.
        selectCurDate = caltest::CFixtureData::Int(1);
        plan.form->m_props.Add(kEventsSelectCurDateProp, u"SelectCurDate", selectCurDate.Get(), nullptr);
        view->SetDataFormID(kEventsOwnForm);
        view->UsePropertyIDs(kEventsCalendarProp, FixturePlan::kStartProp, FixturePlan::kFinishProp);
        view->UseForm(plan.form.Get());
        view->SetYear(2031);
        UpdateWindow(view->GetWindow());
    }
    // Also runs when an ASSERT in SetUp returned early, hence the null checks. The view is
    // released before the window that parents its own.
    void TearDown() override
    {
        if (view)
            view->Release();
        if (parent)
            DestroyWindow(parent);
    }

    // Delivers one item; answers whether the window waits for a repaint.
    bool Deliver(int kind, const GUID& form, const GUID& property, int code)
    {
        // Empties the update region first, so that whatever is found in it at the end comes from
        // this item alone.
        ValidateRect(view->GetWindow(), nullptr);
        kv::ComPtr<IEventItem> item;
        EXPECT_EQ(kvhost::NewEventItem(&item), S_OK);
        item->SetKind(kind);
        item->SetFormID(form);
        item->SetPropertyID(property);
        item->SetCode(code);
        kv::ComPtr<CEventBatch> items;
        EXPECT_EQ(kv::CreateObject(&items), S_OK);
        items->items.push_back(item);
        EXPECT_EQ(view->OnEvents(items.Get()), S_OK);
        RECT update{};
        // GetUpdateRect only looks: FALSE asks for no background erase, and the region stays
        // pending until the next ValidateRect or paint.
        return GetUpdateRect(view->GetWindow(), &update, FALSE) != FALSE;
    }

    HWND parent = nullptr;
    orvane::CCalFormView* view = nullptr;
    FixturePlan plan;
    kv::ComPtr<caltest::CFixtureData> selectCurDate;
};

TEST_F(CalEventsFixture, ItemsRebuildTheJobDaysAndRepaintOnlyWhereTheyConcernTheView)
{
    // The starting point: the fixture's own job is already in the index before any item arrives.
    EXPECT_EQ(view->IsJobDay(2031, 3, 3), 1);
    // Rebuilding and repainting are expected separately. Cell codes 105 and 106 of the view's form
    // rebuild without a repaint, property items repaint without a rebuild, and line items do both,
    // even for another form.
    const struct {
        const char* what;
        int kind;
        GUID form;
        GUID property;
        int code;
        bool rebuilt;
        bool repainted;
    } cases[] = {
        {"cell 105 on another form", EK_CELL_CHANGED, kEventsOtherForm, GUID{}, 105, false, false},
        {"cell 105 on the view's form", EK_CELL_CHANGED, kEventsOwnForm, GUID{}, 105, true, false},
        {"cell 106 on the view's form", EK_CELL_CHANGED, kEventsOwnForm, GUID{}, 106, true, false},
        {"another cell on the view's form", EK_CELL_CHANGED, kEventsOwnForm, GUID{}, 107, false, false},
        {"a line inserted into another form", EK_LINE_INSERTED, kEventsOtherForm, GUID{}, 0, true, true},
        {"a line removed", EK_LINE_REMOVED, kEventsOwnForm, GUID{}, 0, true, true},
        {"the calendar property", EK_FORM_PROPERTY, kEventsOwnForm, kEventsCalendarProp, 0, false, true},
        {"the start date", EK_FORM_PROPERTY, kEventsOwnForm, FixturePlan::kStartProp, 0, false, true},
        {"the calendar property of another form", EK_FORM_PROPERTY, kEventsOtherForm, kEventsCalendarProp, 0, false, false},
    };
    // Gives each case its own day, 1 April for the first and 9 April for the ninth. The rebuild of
    // the second case also picks up the first case's job, but 1 April is not asked about again.
    int dayOfApril = 0;
    for (const auto& c : cases) {
        // A job added behind the view's back, on a day of its own, shows only
        // once the index is rebuilt.
        const SYSTEMTIME day = Date(2031, 4, ++dayOfApril);
        plan.AddJob(u"9", u"Новая", &day, &day);
        const bool repainted = Deliver(c.kind, c.form, c.property, c.code);
        EXPECT_EQ(view->IsJobDay(2031, 4, dayOfApril), c.rebuilt ? 1 : 0) << c.what;
        EXPECT_EQ(repainted, c.repainted) << c.what;
    }
}

TEST_F(CalEventsFixture, SelectCurDateMakesTheLayoutAnewEvenUnchanged)
{
    // Makes sure a layout exists before the items arrive, since the test goes on to require one.
    view->CreateLayout();
    EXPECT_TRUE(view->SelectCurDate());
    ASSERT_NE(view->Layout(), nullptr);
    // The value is read again with every item of the property.
    Deliver(EK_FORM_PROPERTY, kEventsOwnForm, kEventsSelectCurDateProp, 0);
    EXPECT_TRUE(view->SelectCurDate());
    // Changes only the stored value; the view takes it up with the item delivered next.
    selectCurDate->m_int = 0;
    Deliver(EK_FORM_PROPERTY, kEventsOwnForm, kEventsSelectCurDateProp, 0);
    EXPECT_FALSE(view->SelectCurDate());
    // The same property of another form is not the view's.
    selectCurDate->m_int = 1;
    // The stored value is 1 again, yet the flag stays false as the previous item left it, which
    // shows that the item was passed over and the value not read.
    Deliver(EK_FORM_PROPERTY, kEventsOtherForm, kEventsSelectCurDateProp, 0);
    EXPECT_FALSE(view->SelectCurDate());
}

}  // namespace
