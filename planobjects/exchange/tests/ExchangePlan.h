// The plan the exchange tests export and import: jobs with labour, machine and
// material lines, groups, and the module with outer objects around it.
#pragma once

#include "PlanFixture.h"
#include "TestFiles.h"
#include "exchange/ImportExportModule.h"
#include "exchange/ModuleServices.h"
#include "recalc/CellAccess.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

#include <string>
#include <vector>

namespace osgard::test {

// One resource line to be put under a job. The texts are borrowed pointers, so literals are the
// natural source; `type` is used directly as the line type name in AddLine.
struct ResourceRow {
    const char16_t* type;  // "Затраты", "Машина", "Материал"
    const char16_t* code;
    const char16_t* name;
    const char16_t* unit;
    double rate;
    double price;
};

// Creates a line of the named type as the last child of the parent and hands it back through
// ppRetLine. The insert's result code is not passed on, so a caller has to test the returned
// pointer, as AddResource does.
inline kv::ComPtr<ILine> AddLine(ILine* parent, ITypeManager2* types, const char16_t* type)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    parent->InsertSubLine(&s);
    return line;
}

// ASSERT_TRUE leaves only this function: a line that could not be made is recorded as a failure,
// but the calling test goes on. Nothing is committed here; that is up to the caller.
inline void AddResource(recalctest::CPlan& plan, IPlanJobLine* job, const ResourceRow& row)
{
    kv::ComPtr<ILine> line = AddLine(kv::ComPtr<IPlanJobLine>(job).As<ILine>().Get(), plan.types.Get(), row.type);
    ASSERT_TRUE(line) << kv::ToUtf8(row.type);
    PutCellText(line.Get(), u"Code", row.code);
    PutCellText(line.Get(), u"Name", row.name);
    PutCellText(line.Get(), u"Unit", row.unit);
    PutCellDouble(line.Get(), u"Rate", row.rate);
    PutCellDouble(line.Get(), u"Price", row.price);
}

// Passing another job's line as `parent` nests the new job under it. The code, unit and volume are
// set after the job is already in the plan.
inline kv::ComPtr<IPlanJobLine> AddEstimateJob(recalctest::CPlan& plan, const char16_t* code, const char16_t* name,
                                               const char16_t* unit, double volume, ILine* parent = nullptr)
{
    kv::ComPtr<IPlanJobLine> job = plan.AddJob(name, u"", parent);
    EXPECT_TRUE(job);
    job->SetCode(kv::Bstr(code));
    job->SetUnit(kv::Bstr(unit));
    job->SetVolume(volume);
    return job;
}

// Names of the parent's direct job lines in the order the parent returns them. A failed query
// gives an empty list, and a line without the job interface gives an empty name, so positions
// still match the lines.
inline std::vector<std::u16string> JobNames(ILine* parent)
{
    std::vector<std::u16string> names;
    tagCAUNK lines{};
    if (FAILED(parent->GetSubLinesByTypeName(u"Работа", &lines, 1)))
        return names;
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<IPlanJobLine> job;
        lines.pElems[i]->QueryInterface(IPlanJobLine::iid, job.PutVoid());
        kv::Bstr name;
        if (job)
            job->GetName(&name);
        names.push_back(name.Str());
        // The returned array carries a reference for each element and is itself COM task memory,
        // so both have to be given back here.
        lines.pElems[i]->Release();
    }
    CoTaskMemFree(lines.pElems);
    return names;
}

// The module made through the registry with the plan's form in the outer
// objects, the scripted user reset.
class RavixRun : public ::testing::Test {
protected:
    // The window and user scripts are process-wide, so they are cleared first in case an earlier
    // test left something. A failed ASSERT in SetUp keeps the test body from running with a
    // missing module or form.
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        ASSERT_EQ(plan.Create(), "");
        ASSERT_EQ(kv::CreateByProgId(u"KVT.PlanObj.ImportExportModule", _IKvtImportExport::iid, module.PutVoid()),
                  S_OK)
            << kv::LastActivationError();
        ASSERT_EQ(CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, outer.PutVoid()),
                  S_OK);
        outer->Add(u"Form", plan.form.As<IDispatch>().Get());
        ASSERT_FALSE(folder.empty());
    }
    // The module and the outer objects go before the plan, because the outer objects hold the
    // plan's form.
    void TearDown() override
    {
        module = nullptr;
        outer = nullptr;
        plan = {};
        kv::win::ResetUser();
        kv::win::ResetWindowManager();
    }
    // The smart pointer made here is gone on return, so the raw pointer is good only as long as
    // `outer` keeps the object alive. Callers must not release it.
    IDispatch* Outer() { return outer.As<IDispatch>().Get(); }

    recalctest::CPlan plan;
    kv::ComPtr<_IKvtImportExport> module;
    kv::ComPtr<IOuterObjects> outer;
    ScratchFolder scratch;
    // Refers to the path inside `scratch`, which therefore has to be declared before it.
    const std::string& folder = scratch.Path();
};

}  // namespace osgard::test
