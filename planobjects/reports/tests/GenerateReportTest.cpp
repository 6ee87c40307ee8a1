// The builder's answers before it reaches a plan.
#include "GenerateReport.h"

#include "common/testing/FormStub.h"

#include <gtest/gtest.h>

namespace reports::test {

namespace {

// Answers success with an empty list, so the builder meets a form that works but has no masters,
// which is a different path from a failing call.
class CFormWithoutMasters : public common::testing::FormStub<CFormWithoutMasters> {
public:
    HRESULT GetMasterIDs(CAUUID* ids) noexcept override
    {
        *ids = CAUUID{0, nullptr};
        return S_OK;
    }

protected:
    ~CFormWithoutMasters() override = default;
};

}  // namespace

TEST(GenerateReport, AFormWithoutMastersGivesAnEmptyTable)
{
    CGenerateReport report;
    EXPECT_EQ(report.BuildReport(), E_FAIL) << "no form";
    kv::ComPtr<CFormWithoutMasters> form;
    ASSERT_EQ(kv::CreateObject(form.GetAddressOf()), S_OK);
    report.m_form = form.Get();
    report.m_template.RowKind = RK_JOBS;
    report.m_template.Columns = {{102, "x"}};
    // A row left from an earlier build has to be gone afterwards even though nothing new is built.
    report.Table().emplace_back("old", kFormatCenter, 1, 1, NoBorders(), 1.0, 1.0);
    // The result 1 is a success code in COM terms but not S_OK, so callers can tell an empty
    // report from a built one.
    EXPECT_EQ(report.BuildReport(), 1);
    EXPECT_TRUE(report.Table().empty());
}

}  // namespace reports::test
