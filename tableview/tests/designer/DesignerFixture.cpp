// The designer's fixture of types.
#include "DesignerFixture.h"

#include "designer/DesignerResources.h"

#include "TypeManager.h"

#include <kvcom/object.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvgdi/gdi.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

namespace tavrin::designer::test {

namespace {

// The GUIDs repeat the constants in DesignerFixture.h, and the tests use cell numbers 1 and 2, so
// they change together. Master type A3 has a category but no form lists it, form F0 lists no
// master types, and line type B2 is in no property's set.
const char kCatalogue[] = R"(category master {6A000000-0000-4000-8000-0000000000C1} "Основные"
category master {6A000000-0000-4000-8000-0000000000C2} "Прочие"
category line {6A000000-0000-4000-8000-0000000000C1} "Строки"
line {6A000000-0000-4000-8000-0000000000B1} "Пробная работа" category={6A000000-0000-4000-8000-0000000000C1}
 cell 1 "Объем" double
 cell 2 "Цена" double
end
line {6A000000-0000-4000-8000-0000000000B2} "Пробный материал"
 cell 1 "Код" string
end
master {6A000000-0000-4000-8000-0000000000A1} "Пробная смета" category={6A000000-0000-4000-8000-0000000000C1}
 property {6A000000-0000-4000-8000-0000000000E1} "Работы" set {6A000000-0000-4000-8000-0000000000B1}
end
master {6A000000-0000-4000-8000-0000000000A2} "Пробный акт" category={6A000000-0000-4000-8000-0000000000C2}
end
master {6A000000-0000-4000-8000-0000000000A3} "Пробное прочее" category={6A000000-0000-4000-8000-0000000000C1}
end
form {6A000000-0000-4000-8000-0000000000F1} "Пробная форма" masters={6A000000-0000-4000-8000-0000000000A1},{6A000000-0000-4000-8000-0000000000A2}
end
form {6A000000-0000-4000-8000-0000000000F0} "Пробная пустая"
end
)";

HINSTANCE DesignerModule() { return KvModuleInstance(reinterpret_cast<const void*>(&DesignerResources)); }

}  // namespace

void ClearCells(ILineTblViewTypeInfo* line)
{
    // The IDs come in an array the caller owns, so deleting cells does not disturb the loop. If
    // they cannot be read, nothing is deleted.
    CAL ids{};
    if (FAILED(line->GetCellViewTypeIDs(&ids)))
        return;
    for (ULONG i = 0; i < ids.cElems; ++i)
        line->DeleteCellViewType(ids.pElems[i]);
    CoTaskMemFree(ids.pElems);
}

void DesignerTest::SetUp()
{
    // Taken before any object is made, so TearDown can compare against it.
    m_live = kv::LiveObjectCount();
    KvGdiInstall();
    kv::win::ResetUser();
    size_t count = 0;
    const KvResource* resources = DesignerResources(&count);
    KvRegisterResources(DesignerModule(), resources, count);
    ASSERT_EQ(kv::CreateInstance<kvhost::CTypeManager>(ITypeManager2::iid, types.PutVoid()), S_OK);
    ASSERT_EQ(types->DefineTypes(kv::FromUtf8(kCatalogue).c_str()), S_OK);
    kv::ComPtr<IUnknown> unknown;
    ASSERT_EQ(types->GetFormViewTypeManager(CLSID_QMTableFormViewTypeManager, &unknown), S_OK);
    views = unknown.As<ITableFormViewTypeManager>();
    ASSERT_TRUE(views);

    kv::ComPtr<IFormTblViewTypeInfo> form;
    ASSERT_EQ(views->CreateFormViewType(&form), S_OK);
    form->GetTypeID(&formViewID);
    form->AddDataFormTypeID(kForm);
    const struct {
        const char16_t* name;
        GUID master;
    } masters[] = {{u"Вид сметы", kM1}, {u"Вид акта", kM2}, {u"Вид прочего", kM3}, {u"Вид пустой", GUID_NULL}};
    // The order of this table is the index MasterView takes. IDs are kept, not pointers, so each
    // lookup asks the manager afresh.
    for (const auto& m : masters) {
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        ASSERT_EQ(views->CreateMasterViewType(&master), S_OK);
        master->SetTypeName(kv::Bstr(m.name));
        master->SetDataMasterTypeID(m.master);
        GUID id{};
        master->GetTypeID(&id);
        masterViewIDs.push_back(id);
    }
    kv::ComPtr<ILineTblViewTypeInfo> line;
    // LineView looks this one up under index 0 too, so the two must agree.
    ASSERT_EQ(MasterView(0)->CreateLineViewType(&line), S_OK);
    line->SetTypeName(kv::Bstr(u"Вид работы"));
    line->SetDataLineTypeID(kL1);
    line->GetTypeID(&lineViewID);
    // Without this the cells a new line view type starts with would stay beside the three below,
    // whose rectangles already fill the grid.
    ClearCells(line.Get());
    // Three cells: bound to "Объем" on the left, a text on the right top
    // and one below it.
    const struct {
        // A dataCell of -1 binds to none. The right column splits at 50000, two cells of 50000
        // making up the height of 100000; cellIDs follows this order, so cellIDs[0] is the bound
        // cell.
        int x, y, w, h, dataCell;
        const char16_t* text;
    } cells[] = {{0, 0, 50000, 100000, 1, u""},
                 {50000, 0, 50000, 50000, -1, u"Итого"},
                 {50000, 50000, 50000, 50000, -1, u"Прим."}};
    for (const auto& c : cells) {
        kv::ComPtr<ICellTblViewTypeInfo> cell;
        ASSERT_EQ(line->CreateCellViewType(&cell), S_OK);
        cell->SetCoords(c.x, c.y, c.w, c.h);
        cell->SetDataCellID(c.dataCell);
        cell->SetText(kv::Bstr(c.text));
        int id = 0;
        cell->GetViewCellID(&id);
        cellIDs.push_back(id);
    }
    owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 700, 600, nullptr, nullptr, nullptr,
                            nullptr);
}

void DesignerTest::TearDown()
{
    // Whatever could hold a type goes first: windows, then the view types, then the type manager.
    // Only then can the live count be back at its starting value; a reference kept by a test shows
    // up here.
    if (owner)
        DestroyWindow(owner);
    views = nullptr;
    types = nullptr;
    kv::win::ResetUser();
    KvUnregisterResources(DesignerModule());
    EXPECT_EQ(kv::LiveObjectCount(), m_live) << "every object is released";
}

// Asks for the master interface first, then the line one; any other object gives an empty string.
std::u16string DesignerTest::NameOf(IUnknown* type)
{
    kv::Bstr name;
    if (auto master = kv::ComPtr<IUnknown>(type).As<IMasterTblViewTypeInfo>())
        master->GetTypeName(&name);
    else if (auto line = kv::ComPtr<IUnknown>(type).As<ILineTblViewTypeInfo>())
        line->GetTypeName(&name);
    return name.Str();
}

kv::ComPtr<IMasterTblViewTypeInfo> DesignerTest::MasterView(size_t index)
{
    // An index past the end makes at() throw; a failed lookup is recorded but does not stop the
    // test.
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    EXPECT_EQ(views->GetMasterViewTypeInfo(masterViewIDs.at(index), &master), S_OK);
    return master;
}

kv::ComPtr<ILineTblViewTypeInfo> DesignerTest::LineView()
{
    kv::ComPtr<ILineTblViewTypeInfo> line;
    EXPECT_EQ(views->GetLineViewTypeInfo(masterViewIDs.at(0), lineViewID, &line), S_OK);
    return line;
}

kv::ComPtr<ICellTblViewTypeInfo> DesignerTest::Cell(int id)
{
    // The id counts only within the fixture's line view type, not for cells made on other lines.
    kv::ComPtr<ICellTblViewTypeInfo> cell;
    EXPECT_EQ(LineView()->GetCellViewTypeInfo(id, &cell), S_OK);
    return cell;
}

}  // namespace tavrin::designer::test
