// The columns and tables the view gives the CSV export: the data cells of the
// job row from left to right under the header's captions, one table per
// master view type, the captions by ID, and the view's identity behind both
// interfaces.
#include "ViewFixture.h"

#include <kvcom/text.h>

namespace tavrin::view::test {
namespace {

// Holds copies, so it can be compared after the view's list has been freed.
struct Column {
    int id;
    std::string caption;
    bool operator==(const Column& o) const { return id == o.id && caption == o.caption; }
};

// gtest finds this by argument-dependent lookup and prints failures with it, so it must stay in
// the namespace of Column.
void PrintTo(const Column& c, std::ostream* os) { *os << "{" << c.id << ", " << c.caption << "}"; }

// Copies the list into strings and then frees it, in that order, as the captions lie in the list.
// A null caption reads as empty, and each alternative caption must be null or empty.
std::vector<Column> ColumnsOf(ITableViewColumns* view)
{
    ULONG count = 0;
    TableViewColumnInfo* list = nullptr;
    EXPECT_EQ(view->GetColumns(&count, &list), S_OK);
    std::vector<Column> out;
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_TRUE(list[i].altCaption == nullptr || *list[i].altCaption == 0);
        out.push_back({int(list[i].columnID), kv::ToUtf8(list[i].caption ? list[i].caption : u"")});
    }
    FreeTableViewColumns(count, list);
    return out;
}

using ViewColumns = ViewFixture;

TEST_F(ViewColumns, JobRowCellsUnderTheHeadersCaptions)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    kv::ComPtr<ITableViewColumns> columns;
    kv::ComPtr<ITableViewCaptions> captions;
    ASSERT_EQ(view->QueryInterface(ITableViewColumns::iid, columns.PutVoid()), S_OK);
    ASSERT_EQ(columns->QueryInterface(ITableViewCaptions::iid, captions.PutVoid()), S_OK);

    // The order is that of the cells on screen, not of the IDs: 113 stands before 107.
    const std::vector<Column> expected = {{100, "№"},
                                          {102, "Наименование"},
                                          {113, "Длительность"},
                                          {107, "Раннее начало"},
                                          {109, "Раннее окончание"}};
    EXPECT_EQ(ColumnsOf(columns.Get()), expected);

    ULONG count = 0;
    TableViewTableInfo* tables = nullptr;
    ASSERT_EQ(columns->GetTables(&count, &tables), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(kv::ToUtf8(tables[0].name), "Работы и ресурсы");
    EXPECT_EQ(std::vector<LONG>(tables[0].columnIDs, tables[0].columnIDs + tables[0].columnCount),
              (std::vector<LONG>{100, 102, 113, 107, 109}));
    FreeTableViewTables(count, tables);

    for (const Column& c : expected) {
        BSTR text = nullptr;
        EXPECT_EQ(captions->GetColumnCaption(c.id, &text), S_OK);
        EXPECT_EQ(kv::ToUtf8(text ? text : u""), c.caption);
        // The caller owns the returned caption and must free it; SysFreeString accepts null.
        SysFreeString(text);
    }
    // Starts as a non-null dummy to show that a failing call sets the result to null. The ID 101
    // is not among the view's columns.
    BSTR none = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(captions->GetColumnCaption(101, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(columns->GetColumns(nullptr, nullptr), E_POINTER);

    // Both faces are the view: the same identity, the view's interfaces.
    kv::ComPtr<IUnknown> a, b;
    // COM requires every interface of one object to give the same IUnknown pointer, so equal
    // pointers prove a single object.
    view->QueryInterface(IUnknown::iid, a.PutVoid());
    captions->QueryInterface(IUnknown::iid, b.PutVoid());
    EXPECT_EQ(a.Get(), b.Get());
    kv::ComPtr<IFormViewWindow> back;
    EXPECT_EQ(columns->QueryInterface(IFormViewWindow::iid, back.PutVoid()), S_OK);
}

TEST_F(ViewColumns, ColumnWithoutAHeaderCellIsCaptionedByItsDataCell)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    kv::ComPtr<ILineTblViewTypeInfo> header;
    ASSERT_EQ(view->Source().TableTypeManager()->GetMasterViewTypeInfo(kShippedMasterViewType, &master), S_OK);
    // The null GUID as the data line type picks the header line.
    ASSERT_EQ(master->GetLineViewTypeInfoByDLTID(GUID{}, &header), S_OK);
    ASSERT_EQ(header->DeleteCellViewType(4), S_OK);  // "Длительность"

    kv::ComPtr<ITableViewColumns> columns;
    ASSERT_EQ(view->QueryInterface(ITableViewColumns::iid, columns.PutVoid()), S_OK);
    const std::vector<Column> got = ColumnsOf(columns.Get());
    // The columns come from the job row, so removing a header cell removes none of them.
    ASSERT_EQ(got.size(), 5u);
    // The column keeps its ID and its third place; only the caption changes, to the data cell's
    // own name.
    EXPECT_EQ(got[2], (Column{113, "Duration"}));
}

}  // namespace
}  // namespace tavrin::view::test
