// The view as scripts and module methods see it (IDispatch by name: the
// selected links and the read-only flag) and as its settings page sees it
// (INetFormView: the colours, the font and the grid with their notices).
#include "NetViewFixture.h"
#include "NetViewNotices.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

namespace nodrel::view::test {
namespace {

// The base fixture's plan is shown in a 600 by 400 view, and Call() reaches that view by late
// binding. Count() and Item() wrap the two calls the tests repeat.
class NetViewAutomation : public NetViewFixture {
protected:
    void SetUp() override
    {
        NetViewFixture::SetUp();
        BuildPlan();
        view = MakeView(600, 400);
        Deliver();
        ASSERT_EQ(view->QueryInterface(IDispatch::iid, dispatch.PutVoid()), S_OK);
    }
    void TearDown() override
    {
        // Both references are dropped before the base fixture tears down, since the view still
        // works on the base's plan.
        dispatch = nullptr;
        view = nullptr;
        NetViewFixture::TearDown();
    }
    // Calls a member by name as a module method would; the member's own
    // failure comes back as the exception's code.
    HRESULT Call(const char16_t* name, WORD kind, std::vector<kv::Variant> args, kv::Variant& result)
    {
        // Two steps, as a script engine does it: the name gives a DISPID, then Invoke runs it. A
        // name the view does not know fails in the first step and that code is returned unchanged.
        kv::Bstr member(name);
        LPOLESTR names[] = {member.Get()};
        DISPID id = 0;
        HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // Invoke takes its arguments last one first, so a call with several must list them in
        // reverse. An empty list is passed as null with a count of 0.
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
        EXCEPINFO exception{};
        hr = dispatch->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, kind, &params, &result, &exception, nullptr);
        // The caller of Invoke owns these strings. SysFreeString accepts null, so they are freed
        // whether or not there was an exception.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return hr == DISP_E_EXCEPTION ? exception.scode : hr;
    }
    int Count()
    {
        kv::Variant result;
        EXPECT_EQ(Call(u"CountLine", DISPATCH_PROPERTYGET, {}, result), S_OK);
        // A result of another type gives -1, which no expected count equals.
        return result.vt == VT_I4 ? result.lVal : -1;
    }
    HRESULT Item(int index, GUID* line)
    {
        kv::Variant result;
        const HRESULT hr = Call(u"ItemLine", DISPATCH_METHOD, {kv::Variant(int32_t(index))}, result);
        if (FAILED(hr))
            return hr;
        // E_UNEXPECTED marks an answer that is no line, so it cannot be mistaken for the
        // E_INVALIDARG expected of a bad index. On failure the caller's GUID is left as it was.
        kv::ComPtr<ILine> found;
        if (result.vt != VT_DISPATCH || !result.pdispVal ||
            FAILED(result.pdispVal->QueryInterface(ILine::iid, found.PutVoid())))
            return E_UNEXPECTED;
        found->GetID(line);
        return S_OK;
    }
    kv::ComPtr<CNetFormView> view;
    kv::ComPtr<IDispatch> dispatch;
};

TEST_F(NetViewAutomation, SelectedLinksAndTheReadOnlyFlagByName)
{
    GUID line{};
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Item(0, &line), E_INVALIDARG);
    CDiagramModel& model = view->Model();
    const std::vector<DiagramEdge*> links = model.Links();
    ASSERT_GE(links.size(), 2u);
    model.selectedLinks.insert(links[0]);
    model.selectedLinks.insert(links[1]);
    EXPECT_EQ(Count(), 2);
    // A set, because the test does not depend on the order of the items. The same link returned
    // twice would leave one element and fail the comparison.
    std::set<GUID, GuidBytesLess> items;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Item(i, &line), S_OK);
        items.insert(line);
    }
    EXPECT_EQ(items, (std::set<GUID, GuidBytesLess>{links[0]->lineID, links[1]->lineID}));
    EXPECT_EQ(Item(2, &line), E_INVALIDARG);
    EXPECT_EQ(Item(-1, &line), E_INVALIDARG);
    kv::Variant result;
    EXPECT_EQ(Call(u"ClearLine", DISPATCH_METHOD, {}, result), S_OK);
    EXPECT_EQ(Count(), 2) << "ClearLine changes nothing";

    // A selected link whose line went meanwhile: the plan's own failure.
    kv::ComPtr<ILine> linkSet;
    ASSERT_EQ(view->GetLinkSetLine(&linkSet), S_OK);
    // Index 0 is asked for below, so the line removed must belong to the first link of the
    // selection. With two links selected, that is either links[0] or links[1].
    const GUID gone = *model.selectedLinks.begin() == links[0] ? links[0]->lineID : links[1]->lineID;
    kv::ComPtr<ILine> removed;
    ASSERT_EQ(linkSet->RemoveSubLine(gone, nullptr), S_OK);
    kv::ComPtr<ILine> probe;
    // The expected code is read from the link set itself, so the test holds for whichever failure
    // the plan reports.
    const HRESULT expected = linkSet->GetSubLine(gone, &probe);
    ASSERT_TRUE(FAILED(expected));
    EXPECT_EQ(Item(0, &line), expected);

    for (int readOnly : {1, 0}) {
        view->SetReadOnly(readOnly);
        ASSERT_EQ(Call(u"readonly", DISPATCH_PROPERTYGET, {}, result), S_OK);
        EXPECT_EQ(result.lVal, readOnly);
    }
}

TEST_F(NetViewAutomation, TheSettingsInterfacePostsOneNoticePerChangedValue)
{
    kv::ComPtr<INetFormView> settings;
    ASSERT_EQ(view->QueryInterface(INetFormView::iid, settings.PutVoid()), S_OK);
    kv::ComPtr<CNoticeSink> sink;
    ASSERT_EQ(kv::CreateObject(&sink), S_OK);
    plan->Events()->Advise(sink.Get());

    int critical = -1, cyclic = -1, redundant = -1, isolated = -1, normal = -1;
    // One null among the five pointers refuses the whole call before anything is written, so the
    // outputs still hold -1, which is no RGB value.
    EXPECT_EQ(settings->GetLinkColors(&critical, &cyclic, nullptr, &isolated, &normal), E_INVALIDARG);
    EXPECT_EQ(critical, -1);
    EXPECT_EQ(normal, -1);
    ASSERT_EQ(settings->GetLinkColors(&critical, &cyclic, &redundant, &isolated, &normal), S_OK);
    // Colours travel as plain ints with red in the lowest byte: 224 + 64 * 256 = 16608.
    EXPECT_EQ(critical, int(RGB(224, 64, 0)));
    EXPECT_EQ(isolated, int(RGB(0, 255, 0)));

    int background = 0, box = 0;
    ASSERT_EQ(settings->GetBackgroundColors(&background, &box), S_OK);
    // The stored values: no notice, but a repaint.
    ValidateRect(view->Window(), nullptr);
    EXPECT_EQ(settings->SetBackgroundColors(background, box), S_OK);
    RECT dirty{};
    // The window was validated just before, so an update region here comes from the setter.
    EXPECT_TRUE(GetUpdateRect(view->Window(), &dirty, FALSE));
    Deliver();
    EXPECT_TRUE(sink->kinds.empty());

    // Two changed link colours, the grid hidden by 2, the font as it is:
    // four notices.
    EXPECT_EQ(settings->SetLinkColors(critical, RGB(1, 2, 3), redundant, RGB(4, 5, 6), normal), S_OK);
    EXPECT_EQ(settings->SetGrid(2), S_OK);
    int grid = -1;
    EXPECT_EQ(settings->GetGrid(&grid), S_OK);
    EXPECT_EQ(grid, 0);
    // The grid is already hidden, 2 having been read back as 0, so this call adds no notice.
    EXPECT_EQ(settings->SetGrid(0), S_OK);
    LOGFONTA font{};
    ASSERT_EQ(settings->GetFont(&font), S_OK);
    EXPECT_EQ(settings->SetFont(&font), S_OK);
    EXPECT_EQ(settings->SetFont(nullptr), E_INVALIDARG);
    // Notices are posted, so they must be delivered while the sink is still advised. The sum is 2
    // for the colours, 1 for the first SetGrid, 0 for the second, 1 for the font and 0 for the
    // refused null.
    Deliver();
    plan->Events()->Unadvise(sink.Get());
    EXPECT_EQ(sink->kinds.size(), 4u);
    EXPECT_EQ(view->Settings().cyclicLinkColor, RGB(1, 2, 3));
    EXPECT_EQ(view->Settings().isolatedLinkColor, RGB(4, 5, 6));
}

}  // namespace
}  // namespace nodrel::view::test
