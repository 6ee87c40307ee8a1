// LineCellData over a line of one cell: each step the lookup can end at, by
// cell ID and by cell name alike.
#include "common/CellData.h"
#include "common/testing/DataFakes.h"
#include "common/testing/LineStub.h"

#include <gtest/gtest.h>

#include <kvcom/text.h>

#include <string>

namespace common::test {
namespace {

using common::testing::DataCell;
using common::testing::NewFake;

// A data object that is only handed around.
class Value : public common::testing::DataStub<Value> {
protected:
    ~Value() override = default;
};

// A line whose lookups answer `found` and hand out `cell` (null for none),
// remembering what they were asked.
class OneCellLine : public common::testing::LineStub<OneCellLine> {
public:
    HRESULT GetCellByID(int id, ICell** out) noexcept override
    {
        askedID = id;
        return Answer(out);
    }
    HRESULT GetCellByName(BSTR name, ICell** out) noexcept override
    {
        askedName = name ? name : u"";
        return Answer(out);
    }

    HRESULT found = S_OK;
    kv::ComPtr<ICell> cell;
    int askedID = -1;
    std::u16string askedName;

protected:
    ~OneCellLine() override = default;

private:
    HRESULT Answer(ICell** out) noexcept
    {
        *out = cell.Get();
        if (*out)
            (*out)->AddRef();
        return found;
    }
};

TEST(LineCellData, AnswersTheDataOrTheStepThatFailed)
{
    struct Case {
        const char* what;
        HRESULT found;
        bool cell;
        bool data;
        HRESULT expected;
    } const cases[] = {
        {"a cell with its data", S_OK, true, true, S_OK},
        {"the lookup fails", E_NOTIMPL, false, false, E_NOTIMPL},
        {"the lookup fails and hands out a cell", E_UNEXPECTED, true, true, E_UNEXPECTED},
        {"no cell", S_OK, false, false, E_FAIL},
        {"a cell without data", S_OK, true, false, E_FAIL},
    };
    auto value = NewFake<Value>();
    for (const Case& c : cases) {
        auto line = NewFake<OneCellLine>();
        line->found = c.found;
        if (c.cell)
            ASSERT_EQ(DataCell::Make(7, c.data ? value.Get() : nullptr, line->cell.GetAddressOf()), S_OK);
        kv::ComPtr<_IData> byID, byName;
        EXPECT_EQ(LineCellData(line.Get(), 7, byID.GetAddressOf()), c.expected) << c.what;
        EXPECT_EQ(LineCellData(line.Get(), u"Rate", byName.GetAddressOf()), c.expected) << c.what;
        EXPECT_EQ(line->askedID, 7) << c.what;
        EXPECT_EQ(line->askedName, u"Rate") << c.what;
        _IData* const expected = c.expected == S_OK ? static_cast<_IData*>(value.Get()) : nullptr;
        EXPECT_EQ(byID.Get(), expected) << c.what;
        EXPECT_EQ(byName.Get(), expected) << c.what;
    }
}

TEST(LineCellData, RefusesMissingArguments)
{
    auto line = NewFake<OneCellLine>();
    kv::ComPtr<_IData> data;
    EXPECT_EQ(LineCellData(nullptr, 7, data.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(LineCellData(nullptr, u"Rate", data.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(LineCellData(line.Get(), static_cast<const char16_t*>(nullptr), data.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(LineCellData(line.Get(), 7, nullptr), E_INVALIDARG);
    EXPECT_EQ(LineCellData(line.Get(), u"Rate", nullptr), E_INVALIDARG);
    EXPECT_EQ(line->askedID, -1);
    EXPECT_FALSE(data);
}

}  // namespace
}  // namespace common::test
