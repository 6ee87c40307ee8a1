// The "Excel.Application" stand-in keeps every application that was made
// visible, with its open workbooks, until the process ends, as a user would
// keep Excel's window open. Programs without a user (korvelt, the tests) ask
// any application object for this interface to save those workbooks.
#pragma once

#include <kvcom/unknown.h>

namespace excel {

inline constexpr CLSID CLSID_ExcelApplication = kv::MakeGuid("00024500-0000-0000-C000-000000000046");

struct IKeptWorkbooks : IUnknown {
    KV_INTERFACE_ID(IUnknown, "7CB9FCAB-B43B-4F86-9D10-72658EABA663");
    // The number of workbooks kept open by visible applications.
    virtual HRESULT CountKeptWorkbooks(int* count) noexcept = 0;  // 3
    // Writes each kept workbook into the folder as "Книга1.xlsx", "Книга2.xlsx"
    // ... in the order they were made; the count written.
    virtual HRESULT SaveKeptWorkbooks(BSTR folder, int* count) noexcept = 0;  // 4
    // Forgets the kept applications and their workbooks.
    virtual HRESULT ForgetKeptWorkbooks() noexcept = 0;  // 5
    // Writes the workbook made last as the file `path`, which it replaces
    // only once complete; S_FALSE when no workbook is kept.
    virtual HRESULT SaveLastKeptWorkbook(BSTR path) noexcept = 0;  // 6
};

}  // namespace excel
