// The way from the view's model to the data form: a small plan of fakes (a
// site, its document and form manager, one form with one master whose line
// set holds nested job lines) and the lookups over it, the view's way to the
// plan (kit/PlanWay.h) among them. Every fake counts its
// references, so a lookup that keeps one shows.
#include <gtest/gtest.h>

#include "source/TableFormView.h"
#include "paint/CellFont.h"
#include "common/testing/FormStub.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <cstring>
#include <vector>

namespace tavrin::model::test {
namespace {

// Gives a fake the pure virtuals that the lookups don't need, without which the class could not be
// created. A lookup that starts to call one gets E_NOTIMPL with its out parameter unwritten, so a
// new call needs a real body in the fake.
#define NOT_PLAYED(sig) \
    HRESULT sig noexcept override { return E_NOTIMPL; }

// The fake form answers for kMasterId alone. kOtherMasterId goes to a master view all the same, so
// that a lookup can succeed in the model and still fail at the form.
constexpr GUID kFormId = kv::MakeGuid("0F000000-0000-0000-0000-000000000001");
constexpr GUID kMasterId = kv::MakeGuid("0A000000-0000-0000-0000-000000000001");
constexpr GUID kOtherMasterId = kv::MakeGuid("0A000000-0000-0000-0000-000000000002");
constexpr GUID kLinesPropId = kv::MakeGuid("0B000000-0000-0000-0000-000000000001");

// Writes n into the last byte, so LineGuid(4) ends in 04. Only the low eight bits count:
// LineGuid(257) would equal LineGuid(1). The fixed leading part keeps even LineGuid(0) apart from
// the zero GUID that marks header and closing rows.
GUID LineGuid(int n)
{
    GUID id = kv::MakeGuid("0C000000-0000-0000-0000-000000000000");
    id.Data4[7] = uint8_t(n);
    return id;
}

// Reads a reference count through the value Release returns: AddRef raises it by one, Release
// brings it back and reports the count as it was before. The object must not be null.
ULONG Refs(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// One node of the line tree. A parent holds its children by reference and a child knows nothing of
// its parent, so the tree has no reference cycles and goes away with its root.
class CFakeLine : public kv::ComImpl<CFakeLine, ILine> {
public:
    GUID id{};
    std::vector<kv::ComPtr<CFakeLine>> children;

    HRESULT GetID(GUID* out) noexcept override { return *out = id, S_OK; }
    // Ignores the type asked for and lists the IDs of all lines below this one, or of its direct
    // children only. The line's own ID is not in the list, so a caller that wants the root has to
    // add it.
    HRESULT GetSubLineIDs(GUID type, tagCAUUID* out, int onlyFirstLevel) noexcept override
    {
        std::vector<GUID> ids;
        Collect(ids, onlyFirstLevel != 0);
        out->cElems = ULONG(ids.size());
        // Room for one GUID more than needed keeps the request above zero bytes for a line without
        // children; cElems still holds the true count. The caller frees the array with
        // CoTaskMemFree.
        out->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * (ids.size() + 1)));
        std::memcpy(out->pElems, ids.data(), sizeof(GUID) * ids.size());
        return S_OK;
    }
    // Searches depth first and compares only the lines below this one: asked for its own ID, a
    // line answers E_INVALIDARG. Of two lines with the same ID the first in that order wins, and a
    // failed search leaves *out unwritten.
    HRESULT GetSubLine(GUID wanted, ILine** out) noexcept override
    {
        for (auto& child : children) {
            if (child->id == wanted)
                return child.CopyTo(out);
            // A child that is not the wanted line searches its own children in turn; its failure
            // only means that the next sibling is tried.
            if (SUCCEEDED(child->GetSubLine(wanted, out)))
                return S_OK;
        }
        return E_INVALIDARG;
    }
    NOT_PLAYED(SetID(GUID))
    NOT_PLAYED(GetType(GUID*))
    NOT_PLAYED(GetTypeName(BSTR*))
    NOT_PLAYED(SetSite(ILineSite*, ULONG))
    NOT_PLAYED(Init(ILineTypeInfo*))
    NOT_PLAYED(GetLevel(int*))
    NOT_PLAYED(GetHost(IUnknown**))
    NOT_PLAYED(ExecuteScript(BSTR))
    NOT_PLAYED(GetCellIDs(tagCAL*))
    NOT_PLAYED(GetCellEnum(IEnumCell**))
    NOT_PLAYED(GetCellByID(int, ICell**))
    NOT_PLAYED(GetCellByName(BSTR, ICell**))
    NOT_PLAYED(GetSubLineCount(GUID, int*, int))
    NOT_PLAYED(GetSubLines(GUID, tagCAUNK*, int))
    NOT_PLAYED(InsertSubLine(INSERT_SUBLINE_STRUCT*))
    NOT_PLAYED(RemoveSubLine(GUID, ILine**))
    NOT_PLAYED(MoveSubLine(GUID, GUID, int))
    NOT_PLAYED(ChangeLineLevel(GUID, int, int))
    NOT_PLAYED(RemoveAllSubLines())
    NOT_PLAYED(GetClassID(GUID*))
    NOT_PLAYED(Load(IStream*, IDataCache*))
    NOT_PLAYED(Save(IStream*, IDataCache*))
    NOT_PLAYED(GetSubLineCountByTypeName(const OLECHAR*, int*, int))
    NOT_PLAYED(GetSubLinesByTypeName(const OLECHAR*, tagCAUNK*, int))
    NOT_PLAYED(OnCellDataChanged(ULONG))
    NOT_PLAYED(CreateCell(int, BSTR, GUID, _IData*, int))
    NOT_PLAYED(ForceRecalcCell(int))

protected:
    ~CFakeLine() override = default;

private:
    // Adds each child before that child's own children. For the fixture's root this gives 2, 3, 4,
    // 5, or just 2, 5 with onlyFirstLevel. The tests compare whole lists, so the order matters.
    void Collect(std::vector<GUID>& ids, bool onlyFirstLevel) const
    {
        for (const auto& child : children) {
            ids.push_back(child->id);
            if (!onlyFirstLevel)
                child->Collect(ids, false);
        }
    }
};

class CFakeProperty : public kv::ComImpl<CFakeProperty, IProperty> {
public:
    kv::ComPtr<CFakeLine> root;
    HRESULT GetDataSet(ILine** out) noexcept override { return root.CopyTo(out); }
    NOT_PLAYED(GetID(GUID*))
    NOT_PLAYED(GetType(int*))
    NOT_PLAYED(GetName(BSTR*))
    NOT_PLAYED(GetFlags(int*))
    NOT_PLAYED(GetDataCell(_IData**))

protected:
    ~CFakeProperty() override = default;
};

class CFakeMaster : public kv::ComImpl<CFakeMaster, IMaster> {
public:
    kv::ComPtr<CFakeProperty> lines;
    // Knows one property ID. For another it fails without writing *out, unlike the form and form
    // manager fakes, which set it to null first.
    HRESULT GetPropertyByID(GUID id, IProperty** out) noexcept override
    {
        return id == kLinesPropId ? lines.CopyTo(out) : E_INVALIDARG;
    }
    NOT_PLAYED(GetID(GUID*))
    NOT_PLAYED(SetID(GUID))
    NOT_PLAYED(GetType(GUID*))
    NOT_PLAYED(GetName(BSTR*))
    NOT_PLAYED(SetName(LPCOLESTR))
    NOT_PLAYED(GetFlags(int*))
    NOT_PLAYED(GetHost(IUnknown**))
    NOT_PLAYED(Init(IMasterTypeInfo*, int))
    NOT_PLAYED(SetSite(IMasterSite*, ULONG))
    NOT_PLAYED(GetPropertyIDs(CAUUID*))
    NOT_PLAYED(GetPropertyCount(int*))
    NOT_PLAYED(GetPropertyByName(LPCOLESTR, IProperty**))
    NOT_PLAYED(ExecuteScript(LPCOLESTR, IOuterObjects*))
    NOT_PLAYED(Recalc(IUnknown*))
    NOT_PLAYED(GetTypeInfo(IMasterTypeInfo**))

protected:
    ~CFakeMaster() override = default;
};

class CFakeForm : public common::testing::FormStub<CFakeForm> {
public:
    kv::ComPtr<CFakeMaster> master;
    // Clears *out before the ID is checked, so a refused master, kOtherMasterId for one, leaves
    // the caller a null pointer and not an old value.
    HRESULT GetMaster(GUID id, IMaster** out) noexcept override
    {
        *out = nullptr;
        return id == kMasterId ? master.CopyTo(out) : E_INVALIDARG;
    }

protected:
    ~CFakeForm() override = default;
};

class CFakeForms : public kv::ComImpl<CFakeForms, IFormManager> {
public:
    kv::ComPtr<CFakeForm> form;
    HRESULT GetForm(GUID id, IForm** out) noexcept override
    {
        *out = nullptr;
        return id == kFormId ? form.CopyTo(out) : E_INVALIDARG;
    }
    NOT_PLAYED(SetSite(IFormManagerSite*))
    NOT_PLAYED(GetFormCount(int*))
    NOT_PLAYED(GetFormIDs(tagCAUUID*))
    NOT_PLAYED(InsertForm(INSERT_FORM_STRUCT*))
    NOT_PLAYED(RemoveForm(REMOVE_FORM_STRUCT*))
    NOT_PLAYED(GetHost(IUnknown**))

protected:
    ~CFakeForms() override = default;
};

class CFakeDocument : public kv::ComImpl<CFakeDocument, IQMDocument> {
public:
    kv::ComPtr<CFakeForms> forms;
    HRESULT GetFormManager(IFormManager** out) noexcept override { return forms.CopyTo(out); }
    NOT_PLAYED(GetID(GUID*))
    NOT_PLAYED(GetTypeID(GUID*))
    NOT_PLAYED(GetTypeManager(ITypeManager2**))
    NOT_PLAYED(LoadTypeManager(IStorage*))
    NOT_PLAYED(GetPropertyIDs(tagCAUUID*))
    NOT_PLAYED(GetPropertyEnum(IEnumProperty**))
    NOT_PLAYED(GetPropertyByID(GUID, IProperty**))
    NOT_PLAYED(GetPropertyByName(BSTR, IProperty**))
    NOT_PLAYED(GetModuleByName(BSTR, IDispatch**))
    NOT_PLAYED(GetCurrentDocVersion(int*))
    NOT_PLAYED(SetCurrentDocVersion(int))

protected:
    ~CFakeDocument() override = default;
};

// Holds the document as a plain IUnknown, so that a test can put in an object that is no
// IQMDocument, or nothing at all, in which case GetDocument gives E_FAIL.
class CFakeSite : public kv::ComImpl<CFakeSite, IViewWindowSite> {
public:
    kv::ComPtr<IUnknown> document;
    HRESULT GetDocument(IUnknown** out) noexcept override
    {
        *out = nullptr;
        return document ? document.CopyTo(out) : E_FAIL;
    }
    NOT_PLAYED(GetMainWindow(HWND*))
    NOT_PLAYED(GetMainWindowObject(IMainWindow**))
    NOT_PLAYED(GetGUIObjectByName(BSTR, IUnknown**))
    NOT_PLAYED(GetHost(IFormViewsHolder**))

protected:
    ~CFakeSite() override = default;
};

// Creates a fake that the returned pointer owns. The check is EXPECT_EQ because ASSERT_EQ cannot
// be used in a function that returns a value; after a failed creation the test goes on with what
// the pointer holds.
template <class T>
kv::ComPtr<T> Make()
{
    kv::ComPtr<T> object;
    EXPECT_EQ(kv::CreateObject(object.GetAddressOf()), S_OK);
    return object;
}

// One form with one master; its root line 1 holds lines 2 (with 3 and 4
// below it) and 5.
class PlanLookups : public ::testing::Test {
protected:
    // Builds the chain that a lookup walks: site, document, form manager, form, master, lines
    // property, root line. The reference counts are read last, when the fixture's own references
    // are all in place; reading them earlier would make TearDown fail.
    void SetUp() override
    {
        site = Make<CFakeSite>();
        document = Make<CFakeDocument>();
        document->forms = Make<CFakeForms>();
        document->forms->form = Make<CFakeForm>();
        document->forms->form->master = Make<CFakeMaster>();
        document->forms->form->master->lines = Make<CFakeProperty>();
        root = Make<CFakeLine>();
        root->id = LineGuid(1);
        // From here the root is held twice, by the fixture and by the property, and both
        // references are part of rootRefs.
        document->forms->form->master->lines->root = root;
        auto two = AddLine(root, 2);
        AddLine(two, 3);
        AddLine(two, 4);
        AddLine(root, 5);
        site->document = static_cast<IQMDocument*>(document.Get());

        plan.site = site.Get();
        plan.dataFormID = kFormId;
        // The first master view names a master that the form lacks, the second the one it has.
        // Their IDs 1 and 2 sit at indexes 0 and 1, so a lookup that mixes up ID and index gives a
        // wrong answer in the tests.
        view.Model().MasterViews().push_back(MasterView(1, kOtherMasterId, 0));
        view.Model().MasterViews().push_back(MasterView(2, kMasterId, MVF_SHOW_ROOT_LINE));
        rootRefs = Refs(root.Get());
        masterRefs = Refs(document->forms->form->master.Get());
    }
    // Runs after the test body's own pointers are gone, so the counts must be back at their SetUp
    // values: a higher one means that a lookup kept a reference, a lower one that it released too
    // many. Only the root line and the master are watched.
    void TearDown() override
    {
        EXPECT_EQ(Refs(root.Get()), rootRefs);
        EXPECT_EQ(Refs(document->forms->form->master.Get()), masterRefs);
    }

    static kv::ComPtr<CFakeLine> AddLine(const kv::ComPtr<CFakeLine>& parent, int n)
    {
        auto line = Make<CFakeLine>();
        line->id = LineGuid(n);
        parent->children.push_back(line);
        return line;
    }
    static std::unique_ptr<CMasterView> MasterView(int id, const GUID& masterId, int flags)
    {
        auto master = std::make_unique<CMasterView>();
        master->masterViewId = id;
        master->masterId = masterId;
        master->linesPropertyId = kLinesPropId;
        master->flags = flags;
        for (int i = 0; i < 3; ++i) {  // header row, one line, closing row
            auto line = std::make_unique<CLineView>();
            line->lineViewId = 10 + i;
            line->lineId = i == 1 ? LineGuid(2) : GUID{};
            master->lineViews.push_back(std::move(line));
        }
        return master;
    }

    kv::ComPtr<CFakeSite> site;
    kv::ComPtr<CFakeDocument> document;
    kv::ComPtr<CFakeLine> root;
    kit::SPlanWay plan;
    paint::CDcTextMeasure measure;
    // Has to stay below plan and measure, which its constructor takes: members are built in the
    // order of declaration and destroyed in reverse, so both exist for as long as the view does.
    CTableFormView view{plan, measure};
    ULONG rootRefs = 0, masterRefs = 0;
};

TEST_F(PlanLookups, LineIDsListTheRootOnlyWhenTheMasterViewShowsIt)
{
    // The list starts with an ID that no line has, so the exact comparison also shows that the
    // call replaces the contents and doesn't append.
    std::vector<GUID> ids{LineGuid(99)};
    view.CollectLineIDs(ids, kMasterId);
    EXPECT_EQ(ids, (std::vector<GUID>{LineGuid(1), LineGuid(2), LineGuid(3), LineGuid(4), LineGuid(5)}));

    view.Model().MasterViews()[1]->flags = 0;
    view.CollectLineIDs(ids, kMasterId);
    EXPECT_EQ(ids, (std::vector<GUID>{LineGuid(2), LineGuid(3), LineGuid(4), LineGuid(5)}));

    // The list still holds four IDs from the call before, so an empty result shows that it is
    // cleared even when the master can't be reached.
    view.CollectLineIDs(ids, kOtherMasterId);  // the form lacks that master
    EXPECT_TRUE(ids.empty());
    // The list is empty by now; one ID is put back so that the next call has something to clear.
    ids.push_back(LineGuid(1));
    view.CollectLineIDs(ids, LineGuid(77));  // no master view
    EXPECT_TRUE(ids.empty());
}

TEST_F(PlanLookups, LineObjects)
{
    CMasterView* master = view.Model().FindMasterView(kMasterId);
    ASSERT_NE(master, nullptr);
    kv::ComPtr<ILine> line;
    // The root's own ID is never matched by the fake's GetSubLine, so the lookup has to treat the
    // root apart from the lines below it.
    view.GetLineObject(master, line.GetAddressOf(), LineGuid(1));
    EXPECT_EQ(line.Get(), static_cast<ILine*>(root.Get()));
    line.Reset();

    view.FindLineObject(line.GetAddressOf(), LineGuid(4));
    ASSERT_TRUE(line);
    GUID id{};
    line->GetID(&id);
    EXPECT_EQ(id, LineGuid(4));
    line.Reset();

    view.FindLineObject(line.GetAddressOf(), GUID{});  // header and closing rows
    EXPECT_FALSE(line);
    view.FindLineObject(line.GetAddressOf(), LineGuid(42));
    EXPECT_FALSE(line);

    master->flags = 0;  // the root is not shown and not found
    view.GetLineObject(master, line.GetAddressOf(), LineGuid(1));
    EXPECT_FALSE(line);
    view.GetLineObject(nullptr, line.GetAddressOf(), LineGuid(2));
    EXPECT_FALSE(line);
}

TEST_F(PlanLookups, MastersAndDataSets)
{
    kv::ComPtr<IMaster> master;
    EXPECT_TRUE(view.GetMasterObjectByID(2, master.GetAddressOf()));
    EXPECT_EQ(master.Get(), static_cast<IMaster*>(document->forms->form->master.Get()));
    master.Reset();
    // The out parameter may be null, which turns the call into a plain question whether the master
    // is there.
    EXPECT_TRUE(view.GetMasterObjectByID(2, nullptr));
    // Two ways to fail: master view 1 exists but the form lacks its master, and no master view has
    // the ID 9. Both leave the pointer null.
    EXPECT_FALSE(view.GetMasterObjectByID(1, master.GetAddressOf()));
    EXPECT_FALSE(view.GetMasterObjectByID(9, master.GetAddressOf()));
    EXPECT_FALSE(master);

    kv::ComPtr<ILine> set;
    EXPECT_TRUE(view.GetDataSet(view.Model().FindMasterViewByID(2), set.GetAddressOf()));
    EXPECT_EQ(set.Get(), static_cast<ILine*>(root.Get()));
    set.Reset();
    // An ID that the fake master has no property for; the master itself is still found, so the
    // failure comes from the property step.
    view.Model().FindMasterViewByID(2)->linesPropertyId = kFormId;
    EXPECT_FALSE(view.GetDataSet(view.Model().FindMasterViewByID(2), set.GetAddressOf()));

    kv::ComPtr<IForm> form;
    EXPECT_EQ(plan.GetDataForm(nullptr), E_INVALIDARG);
    // Points the plan at a form that the manager doesn't have. The result is the same E_INVALIDARG
    // that the fake manager gives, and the pointer stays null.
    plan.dataFormID = kMasterId;
    EXPECT_EQ(plan.GetDataForm(form.GetAddressOf()), E_INVALIDARG);
    EXPECT_FALSE(form);
}

TEST_F(PlanLookups, DocumentOfTheSite)
{
    kv::ComPtr<IQMDocument> got;
    EXPECT_EQ(plan.GetDocument(nullptr), E_INVALIDARG);
    EXPECT_EQ(plan.GetDocument(got.GetAddressOf()), S_OK);
    EXPECT_EQ(got.Get(), static_cast<IQMDocument*>(document.Get()));
    got.Reset();
    auto line = Make<CFakeLine>();
    // The site succeeds here, so the failure comes from asking the object for IQMDocument.
    site->document = static_cast<ILine*>(line.Get());  // answers no IQMDocument
    EXPECT_EQ(plan.GetDocument(got.GetAddressOf()), E_NOINTERFACE);
    // With no document the fake site answers E_FAIL, yet the plan reports E_NOINTERFACE: the
    // site's code is not passed on. E_FAIL is what a plan without a site gives, as the next check
    // shows.
    site->document.Reset();
    EXPECT_EQ(plan.GetDocument(got.GetAddressOf()), E_NOINTERFACE);
    kit::SPlanWay alone;
    EXPECT_EQ(alone.GetDocument(got.GetAddressOf()), E_FAIL);
    // Puts the plan back as SetUp built it before the fixture is taken down.
    site->document = static_cast<IQMDocument*>(document.Get());
}

TEST_F(PlanLookups, ModelElementsByIDsAndGUIDs)
{
    CTableModel& model = view.Model();
    EXPECT_EQ(model.GetMasterViewCount(), 2);
    EXPECT_EQ(model.IndexOfMasterView(kMasterId), 1);
    EXPECT_EQ(model.IndexOfMasterView(kFormId), -1);
    EXPECT_EQ(model.IndexOfMasterViewByID(1), 0);
    EXPECT_EQ(model.FindMasterViewByID(3), nullptr);
    EXPECT_EQ(model.FindLineViewByIDs(2, 11)->lineId, LineGuid(2));
    EXPECT_EQ(model.FindLineViewByIDs(2, 13), nullptr);
    // The header row and the closing row share the zero GUID, so the answer depends on the
    // direction of the search: the first match is row 10, the last is row 12.
    EXPECT_EQ(model.FindLineViewByGUIDs(kMasterId, GUID{})->lineViewId, 10);
    EXPECT_EQ(model.FindLastLineViewByGUIDs(kMasterId, GUID{})->lineViewId, 12);
    EXPECT_EQ(model.FindLineViewByGUIDs(kFormId, GUID{}), nullptr);

    // Only the second of the two cells gets the ID 6, so the cell must be found by its ID and not
    // by its index. Comparing addresses shows that the model returns its own element, not a copy.
    model.FindLineViewByIDs(2, 11)->cellViews.resize(2);
    model.FindLineViewByIDs(2, 11)->cellViews[1].SetViewCellID(6);
    EXPECT_EQ(model.FindCellViewByIDs(2, 11, 6), &model.FindLineViewByIDs(2, 11)->cellViews[1]);
    EXPECT_EQ(model.FindCellViewByIDs(2, 11, 7), nullptr);
    EXPECT_EQ(model.FindCellViewByIDs(1, 99, 6), nullptr);

    // At 150 the left edge 1 becomes 1.5 and then 2, and the bottom -3 becomes -4.5 and then -5.
    // At 50, 1001 becomes 500.5 and then 501, and -7 becomes -3.5 and then -4. Truncation would
    // give 1, -4, 500 and -3.
    struct Case {
        int zoom;
        RECT in, out;
    } const cases[] = {
        {100, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {150, {1, 3, 5, -3}, {2, 5, 8, -5}},  // halves away from zero
        {50, {1001, 0, -7, 2}, {501, 0, -4, 1}},
    };
    for (const Case& c : cases) {
        model.SetZoom(c.zoom);
        // ScaleRect writes into the rectangle it is given, so each case works on a copy.
        RECT r = c.in;
        model.ScaleRect(&r);
        EXPECT_EQ(r.left, c.out.left) << c.zoom;
        EXPECT_EQ(r.top, c.out.top) << c.zoom;
        EXPECT_EQ(r.right, c.out.right) << c.zoom;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.zoom;
    }
}

}  // namespace
}  // namespace tavrin::model::test
