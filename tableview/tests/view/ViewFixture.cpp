/*
 * Puts a plan and its view host under each test, makes table views over the plan's form and turns
 * their models into text that tests can compare. SetUp attaches the library and then opens the
 * host that supplies the plan, site and main window, so MakeView works only between SetUp and
 * TearDown. Dump and CellTexts walk the master views of the model that a view holds at the moment
 * of the call.
 */
#include "ViewFixture.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

#include "Tavrin.h"
#include "ViewResources.h"

namespace tavrin::view::test {

namespace {

struct KnownType {
    GUID id;
    const char* name;
};
const KnownType kTypeNames[] = {
    {kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E10"), "header"},
    {kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E11"), "Работа"},
    {kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E12"), "Материал"},
    {kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E13"), "Машина"},
    {kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E14"), "Затраты"},
    {kv::MakeGuid("6D1A4C20-5B7E-4F3A-9C11-0A2B3C4D5E15"), "Доп_затраты"},
    {GUID{}, "closing"},
};

std::string TypeName(const GUID& id)
{
    for (const KnownType& t : kTypeNames)
        if (t.id == id)
            return t.name;
    // An ID missing from the table still yields a complete row in the dump.
    return "?";
}

}  // namespace

void ViewFixture::SetUp()
{
    // The library's resources (level mark, insert bars, cursors) for the
    // views made in this program.
    OnProcessAttach(KvModuleInstance(reinterpret_cast<const void*>(&LibraryResources)));
    OpenViewHost(CLSID_QMTableFormViewTypeManager);
}

void ViewFixture::TearDown()
{
    // The host was opened after the library was attached, so it closes while the library is still
    // there.
    CloseViewHost();
    OnProcessDetach();
}

kv::ComPtr<CTableFormViewObject> ViewFixture::MakeView(const GUID& formViewType)
{
    kv::ComPtr<CTableFormViewObject> view;
    // These checks are EXPECT because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns one. A failed step is reported and the next ones still run.
    EXPECT_EQ(kv::CreateObject(&view), S_OK);
    GUID formId{};
    plan->Form()->GetID(&formId);
    view->SetSite(site.Get());
    view->SetDataFormID(formId);
    EXPECT_EQ(view->CreateWnd(main), S_OK);
    EXPECT_EQ(view->Init(CLSID_QMTableFormViewTypeManager, formViewType), S_OK);
    return view;
}

std::string ViewFixture::Dump(CTableFormViewObject* view)
{
    std::string out;
    for (const auto& masterView : view->Model().MasterViews()) {
        out += "M" + std::to_string(masterView->masterViewId) + "\n";
        for (const auto& row : masterView->lineViews) {
            // Row 3 of the header type at level 0 with five cells reads "  3 header L0 cells=5".
            out += "  " + std::to_string(row->lineViewId) + " " + TypeName(row->typeId) + " L" +
                   std::to_string(row->level) + " cells=" + std::to_string(row->cellViews.size()) + "\n";
        }
    }
    return out;
}

GUID ViewFixture::IdOf(ILine* line)
{
    GUID id{};
    line->GetID(&id);
    return id;
}

std::vector<std::string> ViewFixture::CellTexts(CTableFormViewObject* view, ILine* line)
{
    std::vector<std::string> texts;
    // Master views without a row for the line add nothing, so an unknown line gives an empty list.
    for (const auto& masterView : view->Model().MasterViews())
        if (const model::CLineView* row = masterView->FindLineView(IdOf(line)))
            for (const auto& cell : row->cellViews)
                texts.push_back(kv::ToUtf8(cell.GetText()));
    return texts;
}

}  // namespace tavrin::view::test
