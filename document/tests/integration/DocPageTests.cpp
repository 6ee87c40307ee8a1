// The document's default page as a property frame meets it: registered by
// its ProgID, listing the properties that have a data cell.
#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include "CellFakes.h"
#include "ListViewReading.h"
#include "PictureCheck.h"
#include "DocTypes.h"
#include "common/ui/CellListCtrl.h"

namespace doc::test {
namespace {

using common::test::CFakeProperties;
using common::test::FakeData;
using common::test::FakeEntry;

// A document that answers only its property enumerator.
class CPropertyDocument : public kv::ComImpl<CPropertyDocument, IQMDocument> {
public:
    kv::ComPtr<CFakeProperties> properties;
    HRESULT GetID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeManager(ITypeManager2**) noexcept override { return E_NOTIMPL; }
    HRESULT LoadTypeManager(IStorage*) noexcept override { return E_NOTIMPL; }
    HRESULT GetFormManager(IFormManager**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyIDs(tagCAUUID*) noexcept override { return E_NOTIMPL; }
    // Hands out the one enumerator held here, not a copy, so the entries a test inspects are those
    // the page has changed.
    HRESULT GetPropertyEnum(IEnumProperty** e) noexcept override { return properties.CopyTo(e); }
    HRESULT GetPropertyByID(GUID, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByName(BSTR, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT GetModuleByName(BSTR, IDispatch**) noexcept override { return E_NOTIMPL; }
    HRESULT GetCurrentDocVersion(int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetCurrentDocVersion(int) noexcept override { return E_NOTIMPL; }

protected:
    // Protected, so that the object can end only through its reference count and cannot be placed
    // on the stack.
    ~CPropertyDocument() override = default;
};

class DocPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows belong to no single test, so the window manager is reset before a test as well
        // as after it.
        kv::win::ResetWindowManager();
        frame = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                nullptr, nullptr);
        // Creation goes through the ProgID, so a mistake in the registration script fails here,
        // before any test body runs.
        ASSERT_EQ(kv::CreateByProgId(u"KVT.DocDefPropPage", IPropertyPage::iid, page.PutVoid()), S_OK)
            << kv::LastActivationError();
    }
    void TearDown() override
    {
        // The page closes its window first, then the last reference goes, and only then is the
        // window manager reset. In another order the page would be left with windows that no
        // longer exist.
        page->Deactivate();
        page = nullptr;
        kv::win::ResetWindowManager();
    }

    // The page's list, shown over `objects`.
    HWND Open(std::vector<IUnknown*> objects)
    {
        // The objects go in before Activate, the order in which a property frame calls a page. An
        // empty vector passes a count of 0.
        EXPECT_EQ(page->SetObjects(ULONG(objects.size()), objects.data()), S_OK);
        RECT rc{0, 0, 414, 261};
        EXPECT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
        page->Show(SW_SHOW);
        // Takes the page's dialog to be the frame's first child, so the frame must have no other
        // children. The list is control 201 of that dialog.
        HWND dialog = GetWindow(frame, GW_CHILD);
        return GetDlgItem(dialog, 201);
    }

    static std::u16string Text(HWND list, int row, int column)
    {
        return common::test::ListItemText(list, row, column);
    }

    // Entries keep the order given here, data sets included, so a test finds them by their place
    // in this vector and not by their row in the list.
    kv::ComPtr<CPropertyDocument> Document(std::vector<FakeEntry> entries)
    {
        CPropertyDocument* d = nullptr;
        kv::CreateObject(&d);
        kv::ComPtr<CPropertyDocument> doc;
        doc.Attach(d);
        CFakeProperties* p = nullptr;
        kv::CreateObject(&p);
        doc->properties.Attach(p);
        doc->properties->entries = std::move(entries);
        return doc;
    }

    HWND frame = nullptr;
    kv::ComPtr<IPropertyPage> page;
};

TEST_F(DocPageTest, RegisteredUnderItsProgIdWithTheCurrentVersion)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KVT.DocDefPropPage", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMDocDefPropPage);
    // The versioned name and the plain one have to lead to the same class.
    ASSERT_EQ(CLSIDFromProgID(u"KVT.DocDefPropPage.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMDocDefPropPage);
}

TEST_F(DocPageTest, AnEditReachesThePropertyOfTheEditedRowAfterADataSet)
{
    // A data set has no cell and gets no row, so rows and entries are numbered differently: row 0
    // shows entry 1 and row 1 shows entry 2. If the row number were used as the entry number, the
    // edit below would land in the first text.
    FakeEntry set{u"Набор", nullptr, PROPERTY_DATA_SET};
    auto doc = Document({set, {u"Первое", FakeData(common::test::kTextType, u"а")},
                         {u"Второе", FakeData(common::test::kTextType, u"б")}});
    HWND list = Open({doc.Get()});
    ASSERT_TRUE(list);
    char16_t cls[64] = {};
    GetClassNameW(list, cls, 64);
    EXPECT_EQ(std::u16string(cls), u"DocPropListWndClass");
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(Text(list, 1, 0), u"Второе");

    common::test::SelectRows(list, {1});
    // Keys go to the window with the focus. F4 starts the edit in the selected row and Return ends
    // it.
    SetFocus(list);
    kv::win::PressKey(VK_F4);
    // Typing replaces the old text instead of adding to it, as the value expected below shows.
    kv::win::TypeText(u"Ёлка");
    kv::win::PressKey(VK_RETURN);
    // Handles the messages still waiting, so that the results are not read too early.
    kv::win::PumpMessages();
    EXPECT_EQ(doc->properties->entries[2].data->text, u"Ёлка");
    EXPECT_EQ(doc->properties->entries[1].data->text, u"а");
    EXPECT_EQ(Text(list, 1, 2), u"Ёлка");
    // The edit has already reached the property, so nothing waits for Apply and the page does not
    // count as changed.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // The message shown by Apply arrives on standard output in these tests. Only its beginning is
    // compared, which leaves the wording open.
    testing::internal::CaptureStdout();
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("General: Message: "));
}

TEST_F(DocPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    // The frame from SetUp has a border and a title. The new one has neither and is exactly as
    // large as the page, so the picture holds the page alone. The page is not active yet and loses
    // no window by this.
    DestroyWindow(frame);
    frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 414, 261, nullptr, nullptr, nullptr,
                            nullptr);
    FakeEntry set{u"Ресурсы", nullptr, PROPERTY_DATA_SET};
    // The set stands between ordinary properties, so the picture would also show a gap or an extra
    // row in its place.
    auto doc = Document({{u"Название", FakeData(DT_STRING, u"Жилой дом")}, set,
                         {u"Начало", FakeData(DT_DATETIME, u"01.03.2026")},
                         {u"Этажей", FakeData(DT_INTEGER, u"9")}, {u"Код", FakeData(0, u"К-17")}});
    Open({doc.Get()});
    // Painting is done through messages, so they have to be handled before the picture is
    // compared.
    kv::win::PumpMessages();
    // The reference is read from the source tree, which must therefore be present when the test
    // runs.
    std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/document/tests/render/doc_page.png", "doc_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(DocPageTest, EmptyListsWithoutObjectsOrWithOnlyDataSets)
{
    FakeEntry set{u"Набор", nullptr, PROPERTY_DATA_SET};
    auto doc = Document({set, set});
    HWND list = Open({doc.Get()});
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    // Open activates the page again, so the first activation has to be ended. The old list handle
    // is of no use after this and is replaced by the next call.
    page->Deactivate();

    list = Open({});
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    testing::internal::CaptureStdout();
    // With no objects Apply answers S_FALSE, where it gave S_OK for a document, but it still shows
    // its message, and just once: the output has a single line end.
    EXPECT_EQ(page->Apply(), S_FALSE);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("General: Message: ")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

// Does not use the fixture, so it resets the window manager and closes the page itself.
TEST(LinePageOnAPlanLine, RowsShowTheHostsTypeNamesAndEditsReachTheCells)
{
    kv::win::ResetWindowManager();
    kv::ComPtr<IQMDocument> document;
    ASSERT_EQ(kv::CreateByProgId(u"Stavel4.Document", IQMDocument::iid, document.PutVoid()), S_OK);
    kv::ComPtr<ITypeManager2> types;
    ASSERT_EQ(document->GetTypeManager(&types), S_OK);
    kv::ComPtr<ILineTypeInfo> material;
    ASSERT_EQ(types->GetLineTypeInfoByName(u"Материал", &material), S_OK);
    kv::ComPtr<ILine> line;
    ASSERT_EQ(kv::CreateByProgId(u"KVT.Line", IID_ILine, line.PutVoid()), S_OK);
    ASSERT_EQ(line->Init(material), S_OK);

    kv::ComPtr<IPropertyPage> page;
    ASSERT_EQ(kv::CreateByProgId(u"KVT.LinePropPage", IPropertyPage::iid, page.PutVoid()), S_OK);
    HWND frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 414, 261, nullptr, nullptr, nullptr,
                                 nullptr);
    IUnknown* objects[] = {line.Get()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    RECT rc{0, 0, 414, 261};
    ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
    // The list of the line page is control 202, not 201 as on the document page.
    HWND list = GetDlgItem(GetWindow(frame, GW_CHILD), 202);
    ASSERT_TRUE(list);
    // Row 8 is read and edited below, so there must be at least nine rows.
    ASSERT_GE(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 9);
    kv::ComPtr<IDataTypeRegistry> registry;
    ASSERT_EQ(CoCreateInstance(CLSID_DataTypeRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IDataTypeRegistry,
                               registry.PutVoid()),
              S_OK);
    struct Case {
        int row;
        const char16_t* name;
        int type;
    } const cases[] = {{0, u"Code", DT_STRING}, {5, u"DaySpending", DT_DOUBLE}, {8, u"Main", DT_INTEGER}};
    for (const auto& c : cases) {
        kv::Bstr typeName;
        // The expected name is asked from the registry instead of being written here, so the test
        // holds for whatever names the host uses.
        registry->GetTypeName(c.type, &typeName);
        EXPECT_EQ(common::test::ListItemText(list, c.row, 0), c.name);
        EXPECT_EQ(common::test::ListItemText(list, c.row, 1), std::u16string(typeName.View()));
    }

    // Row 8 is Main, an integer cell, so the typed text 42 has to arrive as the number 42.
    common::test::SelectRows(list, {8});
    SetFocus(list);
    kv::win::PressKey(VK_F4);
    kv::win::TypeText(u"42");
    kv::win::PressKey(VK_RETURN);
    kv::win::PumpMessages();
    // Fetches the cell from the line by name, past the page, to show that the edit reached the
    // line and not only the list.
    kv::ComPtr<ICell> main;
    ASSERT_EQ(line->GetCellByName(kv::Bstr(u"Main"), &main), S_OK);
    kv::ComPtr<_IData> data;
    main->GetData(&data);
    int value = 0;
    data->get_Int(&value);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(common::test::ListItemText(list, 8, 2), u"42");
    page->Deactivate();
    page = nullptr;
    kv::win::ResetWindowManager();
}

}  // namespace
}  // namespace doc::test

namespace doc::test {
namespace {

TEST(PageRegistration, LinePageAndTheTypeRegistryOfThePagesAreRegistered)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KVT.LinePropPage", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMLinePropPage);
    std::u16string current;
    EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, u"KVT.LinePropPage\\CurVer", u"", current));
    EXPECT_EQ(current, u"KVT.LinePropPage.1");
    // The class must also be creatable by its id alone, without the ProgID.
    kv::ComPtr<IPropertyPage> page;
    EXPECT_EQ(CoCreateInstance(CLSID_QMLinePropPage, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid,
                               page.PutVoid()),
              S_OK);

    kv::ComPtr<IQMDataTypeRegistry> names;
    ASSERT_EQ(CoCreateInstance(CLSID_QMDataTypeRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IQMDataTypeRegistry,
                               names.PutVoid()),
              S_OK)
        << kv::LastActivationError();
    kv::ComPtr<IDataTypeRegistry> registry;
    ASSERT_EQ(CoCreateInstance(CLSID_DataTypeRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IDataTypeRegistry,
                               registry.PutVoid()),
              S_OK);
    // The registry used by the pages and that of the host have to give the same name for a type.
    kv::Bstr viaPages, viaHost;
    ASSERT_EQ(names->GetTypeName(DT_INTEGER, &viaPages), S_OK);
    ASSERT_EQ(registry->GetTypeName(DT_INTEGER, &viaHost), S_OK);
    EXPECT_EQ(viaPages.View(), viaHost.View());
    // Two empty names would be equal as well, so the comparison above needs this check.
    EXPECT_FALSE(viaPages.IsEmpty());
    kv::Bstr none;
    // No type has a negative number here. The exact code is left open, as long as it is not S_OK.
    EXPECT_NE(names->GetTypeName(-5, &none), S_OK);
}

}  // namespace
}  // namespace doc::test
