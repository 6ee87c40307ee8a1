// The Excel stand-in through its automation members, as the system's roads
// call them; saved workbooks are read back with openpyxl.
#include "../Workbook.h"
#include "kvexcel/KeptWorkbooks.h"

#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace excel::test {

namespace {

// Outcome of one automation call. The value stays empty after a property put or when the name
// lookup fails.
struct Result {
    HRESULT hr;
    kv::Variant value;
};

// One call by name with locale 0; arguments first to last.
Result Call(IDispatch* object, const char16_t* name, WORD kind, std::vector<kv::Variant> args = {})
{
    // A null object gives E_POINTER, so when one step of a chain of Get calls returns nothing, the
    // next step reports a failed expectation instead of dereferencing null.
    Result result{E_POINTER, {}};
    if (!object)
        return result;
    DISPID id = 0;
    LPOLESTR member = const_cast<LPOLESTR>(name);
    // An unknown name ends the call here with the lookup's own code; Invoke is not reached.
    if (FAILED(result.hr = object->GetIDsOfNames(IID_NULL, &member, 1, 0, &id)))
        return result;
    // DISPPARAMS wants the arguments last to first. Plain VARIANTs free nothing when the vector
    // goes, so `args` stays the owner and has to live until Invoke returns.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // Automation requires the new value of a property put to be a named argument with this id.
    // Named arguments come first in the array, and the value, passed last in `args`, is at index 0
    // after the reversal.
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = kind == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &putId : nullptr, UINT(reversed.size()), put ? 1u : 0u};
    result.hr = object->Invoke(id, IID_NULL, 0, kind, &params, put ? nullptr : &result.value, nullptr, nullptr);
    return result;
}

// Sends both the property-get and the method flag, so that properties such as Workbooks and
// methods such as Add go through one helper. A failed call is reported without stopping the test;
// it, or a result that is not an object, gives a null pointer.
kv::ComPtr<IDispatch> Get(IDispatch* object, const char16_t* name, std::vector<kv::Variant> args = {})
{
    Result r = Call(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
    EXPECT_EQ(r.hr, S_OK) << kv::ToUtf8(name);
    kv::ComPtr<IDispatch> out;
    // QueryInterface takes a reference of its own, which keeps the object alive once `r` releases
    // the one it holds.
    if (r.value.vt == VT_DISPATCH && r.value.pdispVal)
        r.value.pdispVal->QueryInterface(IDispatch::iid, out.PutVoid());
    return out;
}

void Put(IDispatch* object, const char16_t* name, kv::Variant value)
{
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYPUT, {std::move(value)}).hr, S_OK) << kv::ToUtf8(name);
}

// Returns what the command writes to standard output, or empty text if it cannot be started. The
// exit status is dropped, so callers judge by the text alone.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Zero means that the interpreter ran and the import succeeded. It is the same interpreter that
// later runs read_workbook.py.
bool HaveOpenpyxl() { return std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }

// Gives each test a fresh application and a folder for its files. Workbooks kept by visible
// applications outlive the objects that made them, so they have to be cleared between tests.
class ExcelApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateByProgId(u"Excel.Application", IDispatch::iid, app.PutVoid()), S_OK)
            << kv::LastActivationError();
        // The process id keeps test processes running side by side out of each other's folders.
        dir = std::filesystem::temp_directory_path() / ("excel-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        kv::ComPtr<IKeptWorkbooks> kept;
        // `app` is null here if SetUp could not create it, because TearDown runs even then.
        // Without the forgetting, a kept workbook would add to the counts the next test in this
        // process sees.
        if (app && app->QueryInterface(IKeptWorkbooks::iid, kept.PutVoid()) == S_OK)
            kept->ForgetKeptWorkbooks();
        std::filesystem::remove_all(dir);
    }
    kv::ComPtr<IDispatch> Range(IDispatch* sheet, const char16_t* address)
    {
        return Get(sheet, u"Range", {kv::Variant(address)});
    }

    // A test that lets go of this has to put another application here before it ends, or TearDown
    // cannot reach the kept workbooks.
    kv::ComPtr<IDispatch> app;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(ExcelApp, UnknownMembersAndBadAddressesFailWithErrorInfo)
{
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(u"NoSuchMember");
    EXPECT_EQ(app->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_NE(kv::TakeErrorDescription().find(u"NoSuchMember"), std::u16string::npos);

    // The temporary pointer to Workbooks lives until the whole statement ends, so the raw pointer
    // taken from it stays valid during the Add call.
    kv::ComPtr<IDispatch> book = Get(Get(app.Get(), u"Workbooks").Get(), u"Add");
    kv::ComPtr<IDispatch> sheet = Get(Get(book.Get(), u"Sheets").Get(), u"Item", {kv::Variant(LONG(1))});
    // The first two are one past the edge: rows end at 1048576, and columns at XFD, which is
    // 24*676 + 6*26 + 4 = 16384. The others have the parts in the wrong order, no text at all, and
    // row 0 where rows count from 1.
    for (const char16_t* bad : {u"A1048577", u"XFE1", u"1A", u"", u"A0"}) {
        EXPECT_EQ(Call(sheet.Get(), u"Range", DISPATCH_PROPERTYGET, {kv::Variant(bad)}).hr, E_INVALIDARG)
            << kv::ToUtf8(bad);
        EXPECT_FALSE(kv::TakeErrorDescription().empty());
    }
    // The last valid row is still accepted, which pins the limit from both sides.
    EXPECT_EQ(Call(sheet.Get(), u"Range", DISPATCH_PROPERTYGET, {kv::Variant(u"A1048576")}).hr, S_OK);
}

TEST_F(ExcelApp, TypedContentFollowsTheInvariantNotation)
{
    kv::ComPtr<IDispatch> book = Get(Get(app.Get(), u"Workbooks").Get(), u"Add");
    kv::ComPtr<IDispatch> sheets = Get(book.Get(), u"Sheets");
    EXPECT_EQ(Call(sheets.Get(), u"Count", DISPATCH_PROPERTYGET).value.lVal, 3);
    kv::ComPtr<IDispatch> sheet = Get(sheets.Get(), u"Item", {kv::Variant(LONG(1))});
    // One cell's input and the text expected back. The same "12.5" goes into A1 and A3, so only
    // the format can explain why one is saved as a number and the other as text.
    struct Case {
        const char16_t* address;
        const char16_t* format;  // null: none
        kv::Variant value;
        const char16_t* typedBack;
    };
    const Case cases[] = {
        {u"A1", nullptr, kv::Variant(u"12.5"), u"12.5"},
        {u"A2", nullptr, kv::Variant(u"12,5"), u"12,5"},
        {u"A3", u"@", kv::Variant(u"12.5"), u"12.5"},
        {u"A4", nullptr, kv::Variant(0.1 + 0.2), u"0.30000000000000004"},
        {u"A5", nullptr, kv::Variant(u"=1+2"), u"=1+2"},
        {u"A6", nullptr, kv::Variant(u"abc"), u"abc"},
    };
    for (const Case& c : cases) {
        kv::ComPtr<IDispatch> range = Range(sheet.Get(), c.address);
        // The format has to be set before the value, because "@" decides how the typed text is
        // taken.
        if (c.format)
            Put(range.Get(), u"NumberFormat", kv::Variant(c.format));
        Put(range.Get(), u"FormulaR1C1", c.value);
        Result back = Call(range.Get(), u"FormulaR1C1", DISPATCH_PROPERTYGET);
        // Even a number reads back as text: 0.1 + 0.2 returns all 17 digits, enough to restore the
        // same double. The check is fatal because the next line reads the string pointer.
        ASSERT_EQ(back.value.vt, VT_BSTR);
        EXPECT_EQ(std::u16string(back.value.bstrVal), c.typedBack) << kv::ToUtf8(c.address);
    }
    // The automation checks above have already run by now; only those on the saved file are
    // skipped.
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
    const std::string path = (dir / "typed.xlsx").string();
    EXPECT_EQ(Call(book.Get(), u"SaveAs", DISPATCH_METHOD, {kv::Variant(kv::FromUtf8(path)), kv::Variant(LONG(51))}).hr,
              S_OK);
    const std::string facts = Shell("/usr/bin/python3 " KV_EXCEL_TEST_DIR "/read_workbook.py '" + path + "'");
    // The type name tells number from text: 12.5 with a point became a float, while "12,5" with a
    // comma stayed a string.
    EXPECT_NE(facts.find("cell A1 12.5 float"), std::string::npos) << facts;
    EXPECT_NE(facts.find("cell A2 '12,5' str"), std::string::npos) << facts;
    EXPECT_NE(facts.find("cell A3 '12.5' str '@'"), std::string::npos) << facts;
    EXPECT_NE(facts.find("cell A5 '=1+2' str"), std::string::npos) << facts;
}

TEST_F(ExcelApp, SavedWorkbookKeepsFormatsMergesWidthsAndPageTexts)
{
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
    kv::ComPtr<IDispatch> book = Get(Get(app.Get(), u"Workbooks").Get(), u"Add");
    kv::ComPtr<IDispatch> sheets = Get(book.Get(), u"Sheets");
    kv::ComPtr<IDispatch> sheet = Get(sheets.Get(), u"Item", {kv::Variant(LONG(1))});
    Put(sheet.Get(), u"Name", kv::Variant(u"Лист 1"));
    // This range is merged first and filled afterwards, E1:E2 the other way round. Both orders
    // have to leave the value in the first cell alone.
    kv::ComPtr<IDispatch> caption = Range(sheet.Get(), u"A1:B2");
    EXPECT_EQ(Call(caption.Get(), u"Merge", DISPATCH_METHOD).hr, S_OK);
    Put(caption.Get(), u"VerticalAlignment", kv::Variant(LONG(-4108)));
    Put(caption.Get(), u"HorizontalAlignment", kv::Variant(LONG(-4108)));
    Put(caption.Get(), u"FormulaR1C1", kv::Variant(u"Заголовок"));
    // A value written before the merge is kept in the first cell only.
    kv::ComPtr<IDispatch> total = Range(sheet.Get(), u"E1:E2");
    Put(total.Get(), u"FormulaR1C1", kv::Variant(2.5));
    EXPECT_EQ(Call(total.Get(), u"Merge", DISPATCH_METHOD).hr, S_OK);
    // A merged range holds its value once, in its first cell.
    for (const char16_t* covered : {u"B1", u"A2", u"B2", u"E2"}) {
        Result back = Call(Range(sheet.Get(), covered).Get(), u"FormulaR1C1", DISPATCH_PROPERTYGET);
        ASSERT_EQ(back.value.vt, VT_BSTR);
        EXPECT_EQ(std::u16string(back.value.bstrVal), u"") << kv::ToUtf8(covered);
    }
    kv::ComPtr<IDispatch> number = Range(sheet.Get(), u"C3");
    Put(number.Get(), u"NumberFormat", kv::Variant(u"0.00"));
    Put(number.Get(), u"FormulaR1C1", kv::Variant(1234.5));
    Put(number.Get(), u"WrapText", kv::Variant(true));
    Put(number.Get(), u"Locked", kv::Variant(false));
    // Item 7 is the left edge and 8 the top, as "Lthin Tthick" in the expected text shows. The top
    // edge gets a weight but no line style and is still expected to be drawn.
    kv::ComPtr<IDispatch> left = Get(Get(number.Get(), u"Borders").Get(), u"Item", {kv::Variant(LONG(7))});
    Put(left.Get(), u"Weight", kv::Variant(LONG(2)));
    Put(left.Get(), u"LineStyle", kv::Variant(LONG(1)));
    kv::ComPtr<IDispatch> top = Get(Get(number.Get(), u"Borders").Get(), u"Item", {kv::Variant(LONG(8))});
    Put(top.Get(), u"Weight", kv::Variant(LONG(4)));
    // The range covers only rows 3 to 9, yet the width applies to the whole of column C.
    Put(Range(sheet.Get(), u"C3:C9").Get(), u"ColumnWidth", kv::Variant(LONG(20)));
    Put(Get(Range(sheet.Get(), u"D1").Get(), u"EntireColumn").Get(), u"Hidden", kv::Variant(true));
    kv::ComPtr<IDispatch> page = Get(sheet.Get(), u"PageSetup");
    Put(page.Get(), u"CenterHeader", kv::Variant(u"Отчёт & сводка\n01.02.2024 г."));
    Put(page.Get(), u"LeftFooter", kv::Variant(u"Отчет составил:"));
    // A second sheet after the first, then the unused ones go.
    kv::ComPtr<IDispatch> added = Get(sheets.Get(), u"Add", {kv::Variant(), kv::Variant(sheet.Get())});
    Put(added.Get(), u"Name", kv::Variant(u"Лист 2"));
    // Three initial sheets and the added one make four. The new sheet stands second, so deleting
    // the third twice removes the two unused ones.
    while (Call(sheets.Get(), u"Count", DISPATCH_PROPERTYGET).value.lVal > 2)
        EXPECT_EQ(Call(Get(sheets.Get(), u"Item", {kv::Variant(LONG(3))}).Get(), u"Delete", DISPATCH_METHOD).hr, S_OK);

    const std::string path = (dir / "formats.xlsx").string();
    ASSERT_EQ(Call(book.Get(), u"SaveAs", DISPATCH_METHOD, {kv::Variant(kv::FromUtf8(path))}).hr, S_OK);
    const std::string facts = Shell("/usr/bin/python3 " KV_EXCEL_TEST_DIR "/read_workbook.py '" + path + "'");
    // Each text is searched for on its own, so the order here is not checked. For C3, "True False"
    // are the wrap and locked settings made above; A1 shows True for locked, which was never set
    // there. The doubled backslash matches a newline that the script prints in escaped form.
    const char* expected[] = {
        "sheet Лист 1\n",
        "header None 'Отчёт && сводка\\n01.02.2024 г.' None",  // the stored text doubles '&'
        "footer 'Отчет составил:' None None",
        "merge A1:B2",
        "width C 20",
        "hidden D",
        "cell A1 'Заголовок' str 'General' center center None True",
        "cell C3 1234.5 float '0.00' None None True False Lthin Tthick B- R-",
        "merge E1:E2",
        "cell E1 2.5 float",
        "sheet Лист 2\n",
    };
    for (const char* line : expected)
        EXPECT_NE(facts.find(line), std::string::npos) << line << "\n" << facts;
    // No sheet with a default name may be left after the deletions.
    EXPECT_EQ(facts.find("sheet Sheet"), std::string::npos) << facts;
}

TEST_F(ExcelApp, VisibleApplicationsKeepTheirWorkbooksUntilSaved)
{
    kv::ComPtr<IKeptWorkbooks> kept;
    ASSERT_EQ(app->QueryInterface(IKeptWorkbooks::iid, kept.PutVoid()), S_OK);
    kv::ComPtr<IDispatch> book = Get(Get(app.Get(), u"Workbooks").Get(), u"Add");
    // Starts at a value no count can have, so the check for 0 also proves that the call wrote it.
    int count = -1;
    kept->CountKeptWorkbooks(&count);
    EXPECT_EQ(count, 0) << "an invisible application is not kept";
    Put(app.Get(), u"Visible", kv::Variant(true));
    book = nullptr;
    app = nullptr;  // the user has it now

    // Asking through a second application shows that the kept workbooks belong to the process, not
    // to the object that made them.
    kv::ComPtr<IDispatch> other;
    ASSERT_EQ(kv::CreateByProgId(u"Excel.Application", IDispatch::iid, other.PutVoid()), S_OK);
    kv::ComPtr<IKeptWorkbooks> keeper;
    ASSERT_EQ(other->QueryInterface(IKeptWorkbooks::iid, keeper.PutVoid()), S_OK);
    keeper->CountKeptWorkbooks(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(keeper->SaveKeptWorkbooks(kv::Bstr(kv::FromUtf8(dir.string())), &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "Книга1.xlsx"));

    // Quit ends an application: it keeps nothing.
    Put(other.Get(), u"Visible", kv::Variant(true));
    // This application has no workbooks, so the count of 1 that follows is still the first one's:
    // Quit must not touch what others keep.
    EXPECT_EQ(Call(other.Get(), u"Quit", DISPATCH_METHOD).hr, S_OK);
    keeper->CountKeptWorkbooks(&count);
    EXPECT_EQ(count, 1);
    keeper->ForgetKeptWorkbooks();
    keeper->CountKeptWorkbooks(&count);
    EXPECT_EQ(count, 0);
    // Gives TearDown an application to work with, since the fixture's own was released above.
    app = other;
}

// Besides plain references, the cases cover text in quotes and names such as RCX or RC(1), which
// stay as they are, and a reference above the first row, which becomes #REF!.
TEST(FormulaReferences, R1C1TurnsIntoA1SeenFromTheCell)
{
    // Row and column count from 0, while absolute R1C1 numbers count from 1. Row 4, column 27 is
    // AB5: R[-1]C gives AB4, and R5C[2] gives AD$5, with column 27 + 2 = 29 as AD and the absolute
    // row marked by a dollar sign.
    struct Case {
        const char* r1c1;
        int row, column;
        const char* a1;
    } cases[] = {
        {"IF(RC[-2] <> 0, RC[-1]/RC[-2], 0)", 9, 6, "IF(E10 <> 0, F10/E10, 0)"},
        {"R1C1+R[1]C[+1]+RC", 0, 0, "$A$1+B2+A1"},
        {"R[-1]C+R5C[2]", 4, 27, "AB4+AD$5"},
        {"\"RC[1]\"&ROUND(RC[1],0)", 0, 0, "\"RC[1]\"&ROUND(B1,0)"},
        {"R[-1]C", 0, 0, "#REF!"},
        {"SUM(RCX)+RC(1)", 2, 2, "SUM(RCX)+RC(1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormulaR1C1ToA1(c.r1c1, c.row, c.column), c.a1) << c.r1c1;
}

}  // namespace excel::test
