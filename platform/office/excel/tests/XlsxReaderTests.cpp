// The workbook reader: workbooks written by the stand-in and by an
// independent writer read back through Workbooks.Open, and damaged or
// hostile files answered with an error instead of a crash.
#include "../XlsxReader.h"

#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace excel::test {

namespace {

// Looks the name up with GetIDsOfNames, then calls Invoke with the id. A null object becomes
// E_POINTER, so a broken chain of calls ends in a reported failure rather than a null dereference.
// A caller that passes hr judges the result itself; without it, anything but S_OK fails the test,
// though the test runs on.
kv::Variant ReaderCall(IDispatch* object, const char16_t* name, WORD kind, std::vector<kv::Variant> args,
                       HRESULT* hr = nullptr)
{
    kv::Variant value;
    DISPID id = 0;
    LPOLESTR member = const_cast<LPOLESTR>(name);
    HRESULT result = object ? object->GetIDsOfNames(IID_NULL, &member, 1, 0, &id) : E_POINTER;
    if (SUCCEEDED(result)) {
        // DISPPARAMS holds arguments last to first, so SaveAs(path, -4143) is passed as {-4143,
        // path}. These are plain VARIANT structs that free nothing, so args has to outlive the
        // Invoke call.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // Automation expects the new value of a property put to be named DISPID_PROPERTYPUT. A put
        // therefore passes one named argument and no result pointer.
        DISPID putId = DISPID_PROPERTYPUT;
        const bool put = kind == DISPATCH_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), put ? &putId : nullptr, UINT(reversed.size()), put ? 1u : 0u};
        result = object->Invoke(id, IID_NULL, 0, kind, &params, put ? nullptr : &value, nullptr, nullptr);
    }
    if (hr)
        *hr = result;
    else
        EXPECT_EQ(result, S_OK) << kv::ToUtf8(name);
    return value;
}

// Asks with the get and method flags together, so one helper serves properties such as Sheets and
// methods such as Add. Any result that is not an object comes back as null, which the next
// ReaderCall in a chain reports as E_POINTER.
kv::ComPtr<IDispatch> ReaderObject(IDispatch* object, const char16_t* name, std::vector<kv::Variant> args = {})
{
    kv::Variant v = ReaderCall(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
    kv::ComPtr<IDispatch> out;
    // QueryInterface takes a reference of its own, so the returned pointer does not depend on v.
    if (v.vt == VT_DISPATCH && v.pdispVal)
        v.pdispVal->QueryInterface(IDispatch::iid, out.PutVoid());
    return out;
}

// Reads the cell back through FormulaR1C1, the property the values are typed in with. The marker
// text keeps a failed read or a non-string result apart from an empty cell, which is expected to
// read as "".
std::u16string Typed(IDispatch* sheet, const char16_t* address)
{
    kv::Variant v = ReaderCall(ReaderObject(sheet, u"Range", {kv::Variant(address)}).Get(), u"FormulaR1C1",
                               DISPATCH_PROPERTYGET, {});
    return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal) : u"<not a text>";
}

// A zip of the given entries, stored or deflated.
void WriteReaderZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The ASSERT macros return from this helper only, which is why it returns void. The calling
    // test goes on after a failure here.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        // Each entry is deflated at level 6, with minizip's zip64 flag set.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), unsigned(content.size())), ZIP_OK);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// First link of the chain through the package: this names xl/workbook.xml, whose sheet carries
// r:id rId1, which the workbook's own relationships resolve to the sheet file.
const char* const kReaderRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const char* const kReaderWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// The ids have to match kReaderWorkbook, where rId1 is the sheet. Targets are relative to the xl
// folder, so worksheets/sheet1.xml is the entry xl/worksheets/sheet1.xml.
const char* const kReaderWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
// Index 0 is the plain text "one"; index 1 is "two", split into the runs "t" and "wo" to show that
// runs are joined. Index 2 is the first one out of range, which the refusal cases use.
const char* const kReaderStrings =
    "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>one</t></si><si><r><t>t</t></r><r><t>wo</t></r></si></sst>";

// The rows are pasted in as they are, so callers escape their own XML (&amp; in a formula) and can
// also pass markup that is broken on purpose.
std::string ReaderSheet(const std::string& cells)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" + cells + "</sheetData></worksheet>";
}

// Takes a whole sheet document, not just its rows, so a test can supply its own prolog and
// document type. The entry names must agree with the relationship targets above.
std::vector<std::pair<std::string, std::string>> ReaderPackage(const std::string& sheet)
{
    return {{"_rels/.rels", kReaderRels},
            {"xl/workbook.xml", kReaderWorkbook},
            {"xl/_rels/workbook.xml.rels", kReaderWorkbookRels},
            {"xl/sharedStrings.xml", kReaderStrings},
            {"xl/worksheets/sheet1.xml", sheet}};
}

// Gives each test a fresh application object and an empty directory that is removed afterwards.
class XlsxReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use app
        // without checking it.
        ASSERT_EQ(kv::CreateByProgId(u"Excel.Application", IDispatch::iid, app.PutVoid()), S_OK)
            << kv::LastActivationError();
        // The process id keeps test processes running side by side out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("xlsx-reader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The first sheet of the opened workbook, or null with the error text.
    kv::ComPtr<IDispatch> OpenFirstSheet(const std::string& path, std::u16string* error = nullptr)
    {
        // Passing hr makes a refused file an ordinary outcome here: the caller gets null and the
        // error text, and no test failure is recorded.
        HRESULT hr = S_OK;
        kv::Variant book = ReaderCall(ReaderObject(app.Get(), u"Workbooks").Get(), u"Open", DISPATCH_METHOD,
                                      {kv::Variant(kv::FromUtf8(path))}, &hr);
        if (FAILED(hr)) {
            if (error)
                *error = kv::TakeErrorDescription();
            return nullptr;
        }
        // Sheets are counted from 1 in automation, while the sheets vector of a loaded Workbook
        // starts at 0.
        return ReaderObject(ReaderObject(book.pdispVal, u"Sheets").Get(), u"Item", {kv::Variant(LONG(1))});
    }

    kv::ComPtr<IDispatch> app;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(XlsxReading, SavedWorkbookReadsBackAsTyped)
{
    kv::ComPtr<IDispatch> book = ReaderObject(ReaderObject(app.Get(), u"Workbooks").Get(), u"Add");
    kv::ComPtr<IDispatch> sheets = ReaderObject(book.Get(), u"Sheets");
    kv::ComPtr<IDispatch> sheet = ReaderObject(sheets.Get(), u"Item", {kv::Variant(LONG(1))});
    ReaderCall(sheet.Get(), u"Name", DISPATCH_PROPERTYPUT, {kv::Variant(u"Наряд")});
    // The two "@" cells must stay text: "1.10" must not shrink to 1.1, and the HYPERLINK entry
    // must not become a formula. The formulas use relative references: in G10, RC[-2] is E10 and
    // RC[-1] is F10; in H1, R[2]C[-7] is A3.
    struct Case {
        const char16_t* address;
        const char16_t* format;
        const char16_t* value;
    } cases[] = {
        {u"A10", u"@", u"1.10"},    {u"C10", u"@", u"=HYPERLINK(\"x\")"}, {u"E10", nullptr, u"12.5"},
        {u"F10", nullptr, u"0"},    {u"G10", nullptr, u"=IF(RC[-2] <> 0, RC[-1]/RC[-2], 0)"},
        {u"B7", nullptr, u"Исполнитель: Бригада 1"}, {u"H1", nullptr, u"=R1C1&R[2]C[-7]"},
    };
    for (const Case& c : cases) {
        kv::ComPtr<IDispatch> range = ReaderObject(sheet.Get(), u"Range", {kv::Variant(c.address)});
        // The format goes in before the value, because in Excel the text format affects how a
        // later entry is taken, not one already made.
        if (c.format)
            ReaderCall(range.Get(), u"NumberFormat", DISPATCH_PROPERTYPUT, {kv::Variant(c.format)});
        ReaderCall(range.Get(), u"FormulaR1C1", DISPATCH_PROPERTYPUT, {kv::Variant(c.value)});
    }
    ReaderCall(ReaderObject(ReaderObject(sheet.Get(), u"Range", {kv::Variant(u"A:A")}).Get(), u"EntireColumn").Get(),
               u"Hidden", DISPATCH_PROPERTYPUT, {kv::Variant(true)});
    ReaderCall(ReaderObject(sheets.Get(), u"Item", {kv::Variant(LONG(2))}).Get(), u"Name", DISPATCH_PROPERTYPUT,
               {kv::Variant(u"Второй")});
    const std::string path = (dir / "typed.xlsx").string();
    ReaderCall(book.Get(), u"SaveAs", DISPATCH_METHOD, {kv::Variant(kv::FromUtf8(path)), kv::Variant(LONG(-4143))});

    // First checks the loaded data directly, where an empty string means success. Column A is
    // index 0 in hiddenColumns. The third sheet was never renamed, so only its presence is
    // checked.
    Workbook read;
    ASSERT_EQ(LoadXlsx(path, read), "");
    ASSERT_EQ(read.sheets.size(), 3u);
    EXPECT_EQ(read.sheets[0]->name, "Наряд");
    EXPECT_EQ(read.sheets[1]->name, "Второй");
    EXPECT_EQ(read.sheets[0]->hiddenColumns.count(0), 1u);

    // Then the same file goes through Workbooks.Open, and every typed value must come back
    // character for character.
    kv::ComPtr<IDispatch> opened = OpenFirstSheet(path);
    ASSERT_TRUE(opened);
    for (const Case& c : cases)
        EXPECT_EQ(Typed(opened.Get(), c.address), c.value) << kv::ToUtf8(c.address);
    // A cell that was never written reads as empty text, not as the marker from Typed.
    EXPECT_EQ(Typed(opened.Get(), u"A11"), u"");
}

TEST_F(XlsxReading, SharedInlineAndRichStringsNumbersAndFormulasOfAnotherWriter)
{
    const std::string path = (dir / "other.xlsx").string();
    // The second cell has no r attribute and so takes the place after A1, which is B1. The
    // phonetic text in rPh must not join the inline string: D1 is "in", not "inx". Row 2 is left
    // out altogether.
    WriteReaderZip(path, ReaderPackage(ReaderSheet(
                             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
                             "<c r=\"D1\" t=\"inlineStr\"><is><t>in</t><rPh><t>x</t></rPh></is></c></row>"
                             "<row r=\"3\"><c r=\"A3\"><v>1.5E+3</v></c><c r=\"B3\"><f>$A$1&amp;C4</f><v>0</v></c>"
                             "<c r=\"C3\" t=\"b\"><v>1</v></c><c r=\"D3\" t=\"str\"><v></v></c></row>")));
    kv::ComPtr<IDispatch> sheet = OpenFirstSheet(path);
    ASSERT_TRUE(sheet);
    // 1.5E+3 comes back as 1500. For B3 the formula wins over its stored value 0: seen from B3, C4
    // is one row down and one column right, hence R[1]C[1].
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"A1", u"one"}, {u"B1", u"two"}, {u"D1", u"in"},  {u"A3", u"1500"},
        {u"B3", u"=R1C1&R[1]C[1]"}, {u"C3", u"1"}, {u"D3", u""}, {u"A2", u""},
    };
    for (const auto& [address, text] : expected)
        EXPECT_EQ(Typed(sheet.Get(), address), text) << kv::ToUtf8(address);
}

TEST_F(XlsxReading, DamagedAndHostileFilesAreRefused)
{
    auto package = [](const std::string& cells) { return ReaderPackage(ReaderSheet(cells)); };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;  // empty: raw bytes below
        std::string raw;
        const char* reason;
    };
    // Entity b holds ten references to a, which is ten characters long, so the cell would unfold
    // to 100 characters. The document must be refused, not expanded.
    const std::string lol = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is>"
                            "<t>&b;</t></is></c></row></sheetData></worksheet>";
    // Each reason is a part of the expected error text, so a file refused on other grounds fails
    // its case. The string indexes 2 and -1 lie just outside the table of two; B2 contradicts its
    // row 1; "1,5" uses a decimal comma.
    const Case cases[] = {
        {"text", {}, "just some text, no zip at all", "not a zip"},
        {"empty", {}, "", "not a zip"},
        {"no workbook", {{"hello.txt", "hi"}}, "", "no workbook"},
        {"damaged sheet", package("<row><c><v>1</v></row>"), "", "no readable XML"},
        {"string index", package("<row><c t=\"s\"><v>2</v></c></row>"), "", "shared string index out of range"},
        {"negative index", package("<row><c t=\"s\"><v>-1</v></c></row>"), "", "shared string index out of range"},
        {"cell off sheet", package("<row r=\"2000000\"><c><v>1</v></c></row>"), "", "row number off the sheet"},
        {"cell out of row", package("<row r=\"1\"><c r=\"B2\"><v>1</v></c></row>"), "", "out of place"},
        {"bad number", package("<row><c><v>1,5</v></c></row>"), "", "does not read"},
        {"document type", ReaderPackage(lol), "", "no readable XML"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / (std::string(c.name) + ".xlsx")).string();
        // A case without entries writes its raw bytes, which for "empty" gives a file of zero
        // length.
        if (c.entries.empty()) {
            std::ofstream(path, std::ios::binary) << c.raw;
        } else {
            WriteReaderZip(path, c.entries);
        }
        std::u16string error;
        EXPECT_FALSE(OpenFirstSheet(path, &error)) << c.name;
        EXPECT_NE(kv::ToUtf8(error).find(c.reason), std::string::npos) << c.name << ": " << kv::ToUtf8(error);
    }
    // No refused file may leave a workbook behind in the collection.
    EXPECT_EQ(ReaderCall(ReaderObject(app.Get(), u"Workbooks").Get(), u"Count", DISPATCH_PROPERTYGET, {}).lVal, 0);
}

TEST_F(XlsxReading, AnEntryClaimingGigabytesIsNotUnpacked)
{
    const std::string path = (dir / "claims.xlsx").string();
    WriteReaderZip(path, ReaderPackage(ReaderSheet("<row><c><v>1</v></c></row>")));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The sheet's uncompressed size in the central directory becomes 3 GiB.
    const std::string name = "xl/worksheets/sheet1.xml";
    // PK\x01\x02 starts a central directory record. In such a record the uncompressed size is at
    // offset 24 and the entry name at offset 46.
    size_t at = bytes.find("PK\x01\x02");
    bool patched = false;
    // Comparing the name picks out the sheet's record among those of the other entries.
    for (; at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
        if (bytes.compare(at + 46, name.size(), name) == 0) {
            const uint32_t claim = 0xC0000000u;
            std::memcpy(bytes.data() + at + 24, &claim, 4);
            patched = true;
        }
    // Makes sure the record was found, so that the check below really sees the altered size.
    ASSERT_TRUE(patched);
    Workbook book;
    EXPECT_NE(LoadXlsxBytes(bytes, book).find("too large"), std::string::npos);
    // An entry that claims less than it holds is damaged, not cut short.
    for (at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
        if (bytes.compare(at + 46, name.size(), name) == 0) {
            // Ten bytes is less than the sheet's XML prolog alone, so the real content must
            // overrun the claim.
            const uint32_t claim = 10;
            std::memcpy(bytes.data() + at + 24, &claim, 4);
        }
    const std::string shortClaim = LoadXlsxBytes(bytes, book);
    EXPECT_NE(shortClaim.find("the entry xl/worksheets/sheet1.xml"), std::string::npos) << shortClaim;
    // Neither failed load may leave sheets in the workbook passed to it.
    EXPECT_TRUE(book.sheets.empty());
}

// The fuzz target's seeds read, and every cut or flipped copy of them is
// answered without a crash.
TEST(XlsxDamage, SeedsReadAndTheirDamagedCopiesAreAnswered)
{
    namespace fs = std::filesystem;
    // Counted so that an empty seed directory fails the test instead of passing it with nothing
    // read.
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(KV_WORKBOOK_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        Workbook book;
        EXPECT_EQ(LoadXlsxBytes(bytes, book), "") << entry.path();
        ++seeds;
        for (size_t at = 0; at < bytes.size(); at += 13) {
            std::string flipped = bytes;
            // XOR with a nonzero value always changes the byte, so no copy equals its seed.
            flipped[at] = char(flipped[at] ^ 0x5A);
            Workbook damaged;
            // The result is dropped on purpose: a damaged copy may still read or may give an
            // error, and both count as an answer.
            LoadXlsxBytes(flipped, damaged);
            // 91 is 7 times 13, so every seventh step also tries the seed cut off at that point,
            // starting with an empty input at 0.
            if (at % 91 == 0)
                LoadXlsxBytes(std::string_view(bytes).substr(0, at), damaged);
        }
    }
    EXPECT_GT(seeds, 0);
}

TEST(FormulaReferences, A1TurnsBackIntoR1C1)
{
    // Row and column count from 0, so 9, 6 is G10, and E10 (column 4) becomes RC[-2]. From AB5 (4,
    // 27), AD$5 keeps its fixed row and gives R5C[2]. Quoted texts, quoted sheet names, function
    // names such as LOG10 and names too long for a cell, such as ABCD1, stay as they are.
    struct Case {
        const char* a1;
        int row, column;
        const char* r1c1;
    } cases[] = {
        {"IF(E10 <> 0, F10/E10, 0)", 9, 6, "IF(RC[-2] <> 0, RC[-1]/RC[-2], 0)"},
        {"$A$1+B2+A1", 0, 0, "R1C1+R[1]C[1]+RC"},
        {"AB4+AD$5", 4, 27, "R[-1]C+R5C[2]"},
        {"\"A1\"&LOG10(B1)&'My A1'!C3", 0, 0, "\"A1\"&LOG10(RC[1])&'My A1'!R[2]C[2]"},
        {"SUM(ABCD1)+A12345678+Sheet1", 0, 0, "SUM(ABCD1)+A12345678+Sheet1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormulaA1ToR1C1(c.a1, c.row, c.column), c.r1c1) << c.a1;
        // The way back must restore the exact A1 text, dollar signs included.
        EXPECT_EQ(FormulaR1C1ToA1(FormulaA1ToR1C1(c.a1, c.row, c.column), c.row, c.column), c.a1) << c.a1;
    }
}

}  // namespace excel::test
