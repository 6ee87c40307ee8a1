// A stand-in for the form's job table view ("Работы") and its host: the view
// answers the column and caption interfaces the CSV export reads, its
// dispatch face gives "hWnd", and its site lists it as the form's only view.
#pragma once

#include "common/testing/FormViewStub.h"
#include "idl/FormView.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <string>
#include <vector>

namespace osgard::test {

// Serves columns, tables and captions from two vectors that a test fills before the view is asked.
// GetColumns and GetTables build fresh COM allocations on each call, which pass to the caller,
// while GetColumnCaption searches the same columns by id. Tables refer to columns by id alone, and
// nothing here checks that such an id exists.
struct ITestViewDispatch : IDispatch {
    KV_INTERFACE_ID(IDispatch, "A3C1E6D2-51B7-4F0E-8C2A-7D9E4B1F3A65");
    virtual HRESULT get_hWnd(int32_t* window) noexcept = 0;  // 7
};

// altCaption goes out through GetColumns; GetColumnCaption answers with caption.
struct TestColumn {
    int id;
    std::u16string caption;
    std::u16string altCaption;
};

// columns holds TestColumn ids, not positions, and keeps their order.
struct TestTable {
    std::u16string name;
    std::vector<int> columns;
};

class CTestJobView : public common::testing::FormViewStub<CTestJobView, ITestViewDispatch, ITableViewColumns,
                                                          ITableViewCaptions> {
public:
    CTestJobView() { title = u"Работы"; }

    std::vector<TestColumn> columns;
    std::vector<TestTable> tables;

    // ITestViewDispatch: no window of its own.
    HRESULT get_hWnd(int32_t* window) noexcept override
    {
        *window = 0;
        return S_OK;
    }
    static std::span<const kv::DispMember> DispTable()
    {
        // The table is static, so the returned span stays valid after the call.
        static const kv::DispMember table[] = {kv::DispGet<CTestJobView, &CTestJobView::get_hWnd>(1, u"hWnd")};
        return table;
    }

    // ITableViewColumns, ITableViewCaptions
    HRESULT GetColumns(ULONG* count, TableViewColumnInfo** out) noexcept override
    {
        *count = ULONG(columns.size());
        *out = static_cast<TableViewColumnInfo*>(CoTaskMemAlloc(sizeof(TableViewColumnInfo) * (columns.size() + 1)));
        // The block has room for one element more than the count, so an empty list still asks for
        // a non-zero size.
        for (size_t i = 0; i < columns.size(); ++i)
            (*out)[i] = {columns[i].id, SysAllocString(columns[i].caption.c_str()),
                         SysAllocString(columns[i].altCaption.c_str())};
        return S_OK;
    }
    HRESULT GetTables(ULONG* count, TableViewTableInfo** out) noexcept override
    {
        *count = ULONG(tables.size());
        *out = static_cast<TableViewTableInfo*>(CoTaskMemAlloc(sizeof(TableViewTableInfo) * (tables.size() + 1)));
        for (size_t i = 0; i < tables.size(); ++i) {
            // A table without columns goes out with a null id array and a count of 0; otherwise
            // the ids get a block of their own, apart from the table array.
            LONG* ids = nullptr;
            if (!tables[i].columns.empty()) {
                ids = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG) * tables[i].columns.size()));
                for (size_t k = 0; k < tables[i].columns.size(); ++k)
                    ids[k] = tables[i].columns[k];
            }
            (*out)[i] = {SysAllocString(tables[i].name.c_str()), ULONG(tables[i].columns.size()), ids};
        }
        return S_OK;
    }
    HRESULT GetColumnCaption(LONG id, BSTR* caption) noexcept override
    {
        for (const TestColumn& c : columns)
            if (c.id == id) {
                *caption = SysAllocString(c.caption.c_str());
                return S_OK;
            }
        // An unknown id leaves *caption unwritten; with duplicate ids the first column wins.
        return E_INVALIDARG;
    }

protected:
    // Protected, so a test can neither put the view on the stack nor delete it directly.
    ~CTestJobView() override = default;
};

}  // namespace osgard::test
