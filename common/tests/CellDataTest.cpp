// LineCellData over a line of one cell: each step the lookup can end at, by
// cell ID and by cell name alike; and the typed reads and writes over it.
#include "common/CellAccess.h"
#include "common/CellData.h"
#include "common/testing/DataFakes.h"
#include "common/testing/LineStub.h"

#include "idl/Host.h"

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
        // A null name is kept as an empty one, since a string cannot be assigned from a null
        // pointer.
        askedName = name ? name : u"";
        return Answer(out);
    }

    HRESULT found = S_OK;
    kv::ComPtr<ICell> cell;
    // Stays -1 until GetCellByID is called, which lets a test prove that the line was not asked by
    // ID.
    int askedID = -1;
    std::u16string askedName;

protected:
    ~OneCellLine() override = default;

private:
    // Hands out the cell whatever `found` says, so a test can pair a failing result with a cell
    // that is there. The caller owns the reference added here.
    HRESULT Answer(ICell** out) noexcept
    {
        *out = cell.Get();
        if (*out)
            (*out)->AddRef();
        return found;
    }
};

// Runs each case through both overloads, by ID and by name, and expects the same result and the
// same data object from each. A failing lookup passes its own code on, even when a cell came with
// it; a lookup that succeeds without a cell, or with a cell that has no data, becomes E_FAIL.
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
    // One object serves all cases, so the checks can compare pointers and not just results.
    auto value = NewFake<Value>();
    for (const Case& c : cases) {
        // A new line for each case: askedID and askedName start unset, and no cell is left over
        // from the case before.
        auto line = NewFake<OneCellLine>();
        line->found = c.found;
        if (c.cell)
            ASSERT_EQ(DataCell::Make(7, c.data ? value.Get() : nullptr, line->cell.GetAddressOf()), S_OK);
        kv::ComPtr<_IData> byID, byName;
        EXPECT_EQ(LineCellData(line.Get(), 7, byID.GetAddressOf()), c.expected) << c.what;
        EXPECT_EQ(LineCellData(line.Get(), u"Rate", byName.GetAddressOf()), c.expected) << c.what;
        EXPECT_EQ(line->askedID, 7) << c.what;
        EXPECT_EQ(line->askedName, u"Rate") << c.what;
        // On any failure the out pointer must be null, also where the line did hand out a cell
        // with data.
        _IData* const expected = c.expected == S_OK ? static_cast<_IData*>(value.Get()) : nullptr;
        EXPECT_EQ(byID.Get(), expected) << c.what;
        EXPECT_EQ(byName.Get(), expected) << c.what;
    }
}

// A null line, a null name and a null out pointer each give E_INVALIDARG, and the arguments are
// checked before the line is asked.
TEST(LineCellData, RefusesMissingArguments)
{
    auto line = NewFake<OneCellLine>();
    kv::ComPtr<_IData> data;
    EXPECT_EQ(LineCellData(nullptr, 7, data.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(LineCellData(nullptr, u"Rate", data.GetAddressOf()), E_INVALIDARG);
    // The cast gives the null the type of a name, so that the overload by name is the one called.
    EXPECT_EQ(LineCellData(line.Get(), static_cast<const char16_t*>(nullptr), data.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(LineCellData(line.Get(), 7, nullptr), E_INVALIDARG);
    EXPECT_EQ(LineCellData(line.Get(), u"Rate", nullptr), E_INVALIDARG);
    // Still the initial value: the call by ID with no out pointer did not reach the line.
    EXPECT_EQ(line->askedID, -1);
    EXPECT_FALSE(data);
}

// A number cell: integer, real number and text; no date or GUID.
class Number : public common::testing::DataStub<Number> {
public:
    // The comma sets the value first and then returns S_OK; the other one-line slots below work
    // the same way.
    HRESULT get_Int(int* out) noexcept override { return *out = 7, S_OK; }
    HRESULT put_Int(int v) noexcept override { return written = v, S_OK; }
    HRESULT get_Double(double* out) noexcept override { return *out = 2.5, S_OK; }
    // With `text` null the call succeeds and hands out a null BSTR, the case GetCellText answers
    // with S_FALSE. Otherwise the caller owns the new string and has to free it.
    HRESULT get_String(BSTR* out) noexcept override
    {
        *out = text ? SysAllocString(text) : nullptr;
        return S_OK;
    }
    const char16_t* text = u"2.5";
    double written = 0;

protected:
    ~Number() override = default;
};

// A GUID cell whose reads fail while `fails`.
class GuidValue : public common::testing::DataStub<GuidValue, IGuidData> {
public:
    // A failing read leaves *out alone, so the test can tell whether GetCellGuid does too.
    HRESULT GetGUID(GUID* out) noexcept override { return fails ? E_UNEXPECTED : (*out = held, S_OK); }
    HRESULT SetGUID(GUID v) noexcept override { return held = v, S_OK; }
    HRESULT SetSite(IDataSite*, ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT GetClassID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }
    GUID held{1, 2, 3, {4}};
    bool fails = false;

protected:
    ~GuidValue() override = default;
};

// Goes through the steps a typed access can fail at: the line's lookup, the kind of the data
// object, the data object's own call, and missing arguments. Calls by ID and by name are mixed so
// that both forms get used. After a failure, the values checked must still be what they were
// before the call.
TEST(CellAccess, TypedReadsAnswerTheFailingStepAndKeepTheOutValue)
{
    auto number = NewFake<Number>();
    auto guid = NewFake<GuidValue>();
    auto line = NewFake<OneCellLine>();
    // Puts the line back into a working state around another data object. The old cell is let go
    // before Make writes a new pointer into the same place. A failed ASSERT_EQ leaves the lambda
    // only, not the test.
    auto cellOf = [&](_IData* data) {
        line->found = S_OK;
        line->cell = nullptr;
        ASSERT_EQ(DataCell::Make(7, data, line->cell.GetAddressOf()), S_OK);
    };
    const GUID untouched{9, 9, 9, {9}};

    cellOf(number.Get());
    int i = 0;
    double d = 0;
    EXPECT_EQ(GetCellInt(line.Get(), 7, &i), S_OK);
    EXPECT_EQ(GetCellDouble(line.Get(), u"Rate", &d), S_OK);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(PutCellInt(line.Get(), u"Rate", 12), S_OK);
    EXPECT_EQ(number->written, 12);
    std::u16string text = u"old";
    EXPECT_EQ(GetCellText(line.Get(), 7, text), S_OK);
    EXPECT_EQ(text, u"2.5");
    // A success without a string: the caller's text must stay u"old" and not become empty.
    number->text = nullptr;
    text = u"old";
    EXPECT_EQ(GetCellText(line.Get(), u"Rate", text), S_FALSE) << "a null text";
    EXPECT_EQ(text, u"old");
    GUID g = untouched;
    SYSTEMTIME date{};
    // Number does not implement IGuidData, so the cell is found but cannot be read as a GUID.
    EXPECT_EQ(GetCellGuid(line.Get(), 7, &g), E_FAIL) << "a data object of another kind";
    EXPECT_EQ(GetCellDate(line.Get(), u"Rate", &date), E_FAIL);
    EXPECT_EQ(PutCellDate(line.Get(), 7, date), E_FAIL);
    EXPECT_EQ(GetCellDouble(line.Get(), 7, nullptr), E_INVALIDARG);

    cellOf(guid.Get());
    EXPECT_EQ(GetCellGuid(line.Get(), u"Rate", &g), S_OK);
    EXPECT_EQ(g, guid->held);
    // Afterwards the data object holds {9, 9, 9, {9}}, no longer its initial GUID.
    EXPECT_EQ(PutCellGuid(line.Get(), 7, untouched), S_OK);
    EXPECT_EQ(guid->held, untouched);
    guid->fails = true;
    // Cleared so that it differs from the GUID now held; a value copied in spite of the failure
    // would be noticed.
    g = GUID{};
    EXPECT_EQ(GetCellGuid(line.Get(), 7, &g), E_UNEXPECTED);
    EXPECT_EQ(g, GUID{}) << "a failed read leaves the GUID";
    // GuidValue does not override get_Int, so the code comes from its stub base and must pass
    // through unchanged.
    EXPECT_EQ(GetCellInt(line.Get(), 7, &i), E_NOTIMPL) << "the data object's answer";

    // The cell is still in place and would be handed out, yet the failing lookup has to win.
    line->found = E_ACCESSDENIED;
    i = 5;
    text = u"old";
    EXPECT_EQ(GetCellInt(line.Get(), u"Rate", &i), E_ACCESSDENIED) << "the lookup's answer";
    EXPECT_EQ(GetCellText(line.Get(), 7, text), E_ACCESSDENIED);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(text, u"old");
    EXPECT_EQ(PutCellDouble(nullptr, 7, 1.0), E_INVALIDARG);
}

}  // namespace
}  // namespace common::test
