// The generic line created through the registry, with the host's data types:
// cells of the basic types hold their values until a data object is asked
// for, and nobody may tell the difference.
#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <kvstorage/storage.h>

#include "common/ByteIO.h"
#include "common/DataCachePools.h"
#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"
#include "idl/CellValues.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/ResourceData.h"
#include "idl/Undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {
namespace {

constexpr GUID kTypeID = kv::MakeGuid("7D0E5C2B-3A41-4F8E-9B6C-1D2E3F405162");
constexpr GUID kJobID = kv::MakeGuid("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");

struct SCellSpec {
    int id;
    const char16_t* name;
    const CLSID* clsid;
    std::vector<uint8_t> bytes;  // the data type's stream form
    int32_t flags = CELL_FLAG_NOTIFY;
};

std::vector<uint8_t> DoubleBytes(double v, int32_t display, int32_t decimals, int32_t flags)
{
    common::ByteWriter w;
    w.U8(1);
    w.F64(v);
    w.I32(display);
    w.I32(decimals);
    w.I32(flags);
    return w.TakeBytes();
}

std::vector<uint8_t> DateBytes(uint8_t set, SYSTEMTIME t, int32_t style)
{
    common::ByteWriter w;
    w.U8(1);
    w.U8(set);
    w.Time(t);
    w.I32(style);
    return w.TakeBytes();
}

std::vector<uint8_t> TextBytes(std::u16string_view text)
{
    common::ByteWriter w;
    w.U8(1);
    w.Text(text);
    return w.TakeBytes();
}

std::vector<uint8_t> IntBytes(int32_t v)
{
    common::ByteWriter w;
    w.U8(1);
    w.I32(v);
    return w.TakeBytes();
}

std::vector<uint8_t> GuidBytes(const GUID& g)
{
    common::ByteWriter w;
    w.U8(1);
    w.Guid(g);
    return w.TakeBytes();
}

// One cell of every basic type, with the values that reach the edges of
// their stream forms (a date with time and style, an unset date, an empty
// text), and between them cells of every basic type that hold nothing but
// their kind or a new number's value (a loaded line keeps those out of its
// block of cells).
std::vector<SCellSpec> Cells()
{
    return {
        {1, u"Count", &CLSID_IntegerData, IntBytes(-42)},
        {2, u"Price", &CLSID_DoubleData, DoubleBytes(12.5, 2, 3, 0x10)},
        {3, u"Name", &CLSID_StringData, TextBytes(u"Бетон В25")},
        {4, u"Main", &CLSID_BooleanData, {1, 1}},
        {5, u"Start", &CLSID_DateTimeData, DateBytes(1, SYSTEMTIME{2027, 3, 1, 1, 8, 30, 15, 250}, 1)},
        {6, u"JobsID", &CLSID_GuidData, GuidBytes(kJobID)},
        {7, u"Comment", &CLSID_StringData, TextBytes(u"")},
        {8, u"Finish", &CLSID_DateTimeData, DateBytes(0, SYSTEMTIME{}, 2)},
        {11, u"Zero", &CLSID_IntegerData, IntBytes(0)},
        {12, u"NoPrice", &CLSID_DoubleData, DoubleBytes(0, 0, 0, 0)},
        {13, u"NoName", &CLSID_StringData, TextBytes(u"")},
        {14, u"Off", &CLSID_BooleanData, {1, 0}},
        {15, u"NoStart", &CLSID_DateTimeData, DateBytes(0, SYSTEMTIME{}, 0)},
        {16, u"NoJob", &CLSID_GuidData, GuidBytes(GUID{})},
        {18, u"NoCost", &CLSID_DoubleData, DoubleBytes(0, -1, -1, 0)},
        {9, u"Large", &CLSID_DoubleData, DoubleBytes(3.5e12, -1, -1, 0)},
        // Texts a number is read from: with the other separator and a blank, and one that only begins with a number.
        {19, u"Days", &CLSID_StringData, TextBytes(u"1,5 ")},
        {20, u"Part", &CLSID_StringData, TextBytes(u"12дн")},
    };
}

// A line stream (version 1, no data cache) holding these cells.
std::vector<uint8_t> LineStream(const std::vector<SCellSpec>& cells)
{
    common::ByteWriter w;
    w.U8(1);
    w.Guid(kv::MakeGuid("11111111-2222-4333-8444-555555555555"));
    w.Guid(kTypeID);
    w.I32(0);
    const std::u16string_view typeName = u"Материал";
    w.I32(int32_t(typeName.size()));
    for (char16_t c : typeName)
        w.U16(c);
    w.U16(uint16_t(cells.size()));
    for (const SCellSpec& c : cells) {
        w.U8(1);
        w.I32(c.id);
        w.I32(int32_t(std::u16string_view(c.name).size()));
        for (char16_t ch : std::u16string_view(c.name))
            w.U16(ch);
        w.Guid(*c.clsid);
        w.Raw(c.bytes.data(), c.bytes.size());
        w.I32(c.flags);
    }
    w.I32(0);  // scripts
    w.I32(0);  // modules
    w.I32(0);  // pages
    w.U16(0);  // sub-lines
    return w.TakeBytes();
}

kv::ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG written = 0;
    s->Write(bytes.data(), ULONG(bytes.size()), &written);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

std::vector<uint8_t> BytesOf(IStream* s)
{
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(bytes.data(), ULONG(bytes.size()), &got);
    return bytes;
}

class CCellSite : public kv::ComImpl<CCellSite, ILineSite> {
public:
    HRESULT OnCellDataChanged(ULONG, GUID, int iCellID) noexcept override
    {
        cells.push_back(iCellID);
        return S_OK;
    }
    HRESULT OnSubLineAdded(ULONG, GUID, int) noexcept override { return S_OK; }
    HRESULT OnSubLineRemoved(ULONG, IUnknown*, GUID) noexcept override { return S_OK; }
    HRESULT OnSubLineMoved(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT OnLineLevelChanged(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT GetLineTypeInfo(ULONG, GUID, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLineTypeInfoByName(ULONG, BSTR, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLevel(ULONG, int* p) noexcept override { return common::Out(p, 0); }
    HRESULT GetHost(ULONG, IUnknown** pp) noexcept override { return common::Out(pp, nullptr); }
    HRESULT GetMasterProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    HRESULT GetFormProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    std::vector<int> cells;

protected:
    ~CCellSite() override = default;
};

kv::ComPtr<ILine> LoadedLine(const std::vector<uint8_t>& stream)
{
    kv::ComPtr<ILine> line;
    EXPECT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, line.PutVoid()), S_OK)
        << kv::LastActivationError();
    if (line) {
        EXPECT_EQ(line->Load(StreamOf(stream).Get(), nullptr), S_OK);
    }
    return line;
}

kv::ComPtr<_IData> DataOf(ILine* line, int cellID)
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    EXPECT_EQ(line->GetCellByID(cellID, &cell), S_OK);
    if (cell) {
        EXPECT_EQ(cell->GetData(&data), S_OK);
    }
    return data;
}

enum class Read { Int, Double, Date, Guid, String };

// What one read of ICellValues answers, as text: the HRESULT and the value.
std::string ReadCell(ILine* line, int cellID, Read read)
{
    kv::ComPtr<ICellValues> values;
    EXPECT_EQ(line->QueryInterface(IID_ICellValues, values.PutVoid()), S_OK);
    std::ostringstream out;
    HRESULT hr = E_FAIL;
    switch (read) {
    case Read::Int: {
        int v = -1;
        hr = values->ReadCellInt(cellID, &v);
        out << v;
        break;
    }
    case Read::Double: {
        double v = -1;
        hr = values->ReadCellDouble(cellID, &v);
        out.precision(17);
        out << v;
        break;
    }
    case Read::Date: {
        SYSTEMTIME t{9, 9, 9, 9, 9, 9, 9, 9};
        hr = values->ReadCellDate(cellID, &t);
        for (WORD f : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
            out << f << ' ';
        break;
    }
    case Read::Guid: {
        GUID g{};
        hr = values->ReadCellGuid(cellID, &g);
        out << kv::ToUtf8(kv::GuidToString(g));
        break;
    }
    case Read::String: {
        kv::Bstr text;
        hr = values->ReadCellString(cellID, &text);
        out << kv::ToUtf8(text.Str());
        break;
    }
    }
    std::ostringstream all;
    all << std::hex << uint32_t(hr) << std::dec << " " << (SUCCEEDED(hr) ? out.str() : std::string());
    return all.str();
}

TEST(RegisteredLine, EveryReadAnswersTheSameBeforeAndAfterTheDataObjectIsMade)
{
    const std::vector<SCellSpec> cells = Cells();
    const std::vector<uint8_t> stream = LineStream(cells);
    for (const SCellSpec& cell : cells) {
        for (Read read : {Read::Int, Read::Double, Read::Date, Read::Guid, Read::String}) {
            SCOPED_TRACE(kv::ToUtf8(cell.name) + " read " + std::to_string(int(read)));
            // A line of its own for every read: a read the held value leaves
            // to the object makes the object.
            kv::ComPtr<ILine> held = LoadedLine(stream);
            kv::ComPtr<ILine> made = LoadedLine(stream);
            ASSERT_TRUE(held && made);
            ASSERT_TRUE(DataOf(made.Get(), cell.id));
            EXPECT_EQ(ReadCell(held.Get(), cell.id, read), ReadCell(made.Get(), cell.id, read));
        }
    }
}

TEST(RegisteredLine, AHeldTextIsSeenInPlaceAsReadCellStringCopiesIt)
{
    std::vector<SCellSpec> cells = Cells();
    // A null character inside a text is seen as ReadCellString copies it: whole.
    cells.push_back({10, u"Note", &CLSID_StringData, TextBytes(std::u16string_view(u"a\0b", 3))});
    const std::vector<uint8_t> stream = LineStream(cells);
    kv::ComPtr<ILine> held = LoadedLine(stream);
    kv::ComPtr<ILine> made = LoadedLine(stream);
    ASSERT_TRUE(held && made);
    kv::ComPtr<ICellValues> heldValues = held.As<ICellValues>(), madeValues = made.As<ICellValues>();
    ASSERT_TRUE(heldValues && madeValues);
    LPCOLESTR text = nullptr;
    UINT length = 0;
    for (const SCellSpec& cell : cells) {
        SCOPED_TRACE(kv::ToUtf8(cell.name));
        ASSERT_TRUE(DataOf(made.Get(), cell.id));
        // Held, or shown by the cell's object once it is made.
        for (ICellValues* values : {heldValues.Get(), madeValues.Get()}) {
            const HRESULT hr = values->ViewCellString(cell.id, &text, &length);
            if (*cell.clsid != CLSID_StringData) {
                // Another type's text is a conversion of its value.
                EXPECT_EQ(hr, E_NOTIMPL);
                continue;
            }
            ASSERT_EQ(hr, S_OK);
            kv::Bstr copy;
            ASSERT_EQ(values->ReadCellString(cell.id, &copy), S_OK);
            EXPECT_EQ(std::u16string_view(text ? text : u"", length), copy.View());
        }
    }
    EXPECT_EQ(heldValues->ViewCellString(99, &text, &length), E_NOTIMPL);
    EXPECT_EQ(heldValues->ViewCellString(3, nullptr, &length), E_INVALIDARG);
}

// A date update of the line answers, reports and leaves what the cell's own
// object's SetValue does, whether the line still holds the value or not.
TEST(RegisteredLine, UpdateCellDateDoesWhatTheObjectsSetValueDoes)
{
    struct SCase {
        const char* what;
        SYSTEMTIME value;
    };
    const SCase cases[] = {
        {"the held date, handed another weekday", {2027, 3, 5, 1, 8, 30, 15, 250}},
        {"the held date", {2027, 3, 1, 1, 8, 30, 15, 250}},
        {"another date", {2027, 3, 0, 2, 8, 30, 15, 250}},
        {"no date", {}},
        {"a 31 February", {2027, 2, 0, 31, 8, 0, 0, 0}},
        {"a year before 100", {50, 1, 6, 1, 0, 0, 0, 0}},
        {"a thousand milliseconds", {2027, 3, 1, 1, 8, 30, 15, 1000}},
    };
    const std::vector<SCellSpec> cells = Cells();
    const std::vector<uint8_t> stream = LineStream(cells);
    for (const SCellSpec& cell : cells) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(kv::ToUtf8(cell.name) + ": " + c.what);
            std::string answers[3], reports[3], values[3];
            for (int way = 0; way < 3; ++way) {
                // 0: the object's SetValue; 1: the update of a held value; 2: of a made object.
                kv::ComPtr<ILine> line = LoadedLine(stream);
                ASSERT_TRUE(line);
                kv::ComPtr<CCellSite> site;
                kv::CreateObject(site.ReleaseAndGetAddressOf());
                line->SetSite(site.Get(), 1);
                HRESULT hr = E_UNEXPECTED;
                if (way == 0) {
                    kv::ComPtr<IDateTimeData> date = DataOf(line.Get(), cell.id).As<IDateTimeData>();
                    hr = date ? date->SetValue(c.value) : E_FAIL;
                } else {
                    if (way == 2)
                        ASSERT_TRUE(DataOf(line.Get(), cell.id));
                    hr = line.As<ICellValues>()->UpdateCellDate(cell.id, &c.value);
                }
                answers[way] = std::to_string(uint32_t(hr));
                for (int id : site->cells)
                    reports[way] += std::to_string(id) + ' ';
                values[way] = ReadCell(line.Get(), cell.id, Read::Date);
                kv::ComPtr<IStream> out;
                ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
                EXPECT_EQ(line->Save(out.Get(), nullptr), S_OK);
                const std::vector<uint8_t> bytes = BytesOf(out.Get());
                values[way] += ' ' + std::string(bytes.begin(), bytes.end());
                line->SetSite(nullptr, 0);
            }
            for (int way : {1, 2}) {
                EXPECT_EQ(answers[way], answers[0]) << way;
                EXPECT_EQ(reports[way], reports[0]) << way;
                EXPECT_EQ(values[way], values[0]) << way;
            }
        }
    }
    kv::ComPtr<ICellValues> values = LoadedLine(stream).As<ICellValues>();
    ASSERT_TRUE(values);
    const SYSTEMTIME date{2027, 3, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(values->UpdateCellDate(99, &date), E_INVALIDARG);
    EXPECT_EQ(values->UpdateCellDate(5, nullptr), E_INVALIDARG);
}

// A text of these units, or a null one.
kv::Bstr TextOf(std::u16string_view units)
{
    return units.data() ? kv::Bstr(units) : kv::Bstr();
}

// A write of the line's values (PutCellInt, PutCellDouble, PutCellString, PutCellDate, PutCellGuid)
// answers, reports, leaves and records for undo what the write of the
// cell's object does, the object made for it then (as ReadCellData makes it)
// or made before: a second write of the same value, and the object made
// afterwards, record nothing more.
TEST(RegisteredLine, PutsOfTheLineDoWhatTheObjectsPutsDo)
{
    enum class Put { Int, Double, String, Date, Guid };
    struct SCase {
        const char* what;
        Put put;
        int i = 0;
        double d = 0;
        SYSTEMTIME t{};
        std::u16string_view text;  // a null text where it has no data
        GUID g{};
    };
    const SCase cases[] = {
        {"the count", Put::Int, -42},
        {"another integer", Put::Int, 7},
        {"the least integer", Put::Int, INT32_MIN},
        {"the price", Put::Double, 0, 12.5},
        {"the price beyond its decimals", Put::Double, 0, 12.5004},
        {"a fraction", Put::Double, 0, -3.7},
        {"minus zero", Put::Double, 0, -0.0},
        {"beyond the integers", Put::Double, 0, 3e9},
        {"no number", Put::Double, 0, std::numeric_limits<double>::infinity()},
        {"not a number", Put::Double, 0, std::numeric_limits<double>::quiet_NaN()},
        {"the name", Put::String, 0, 0, {}, u"Бетон В25"},
        {"a long text", Put::String, 0, 0, {}, u"Раствор цементный М100"},
        {"a short text", Put::String, 0, 0, {}, u"М100"},
        {"a text cut by a null", Put::String, 0, 0, {}, std::u16string_view(u"М1\0 00", 6)},
        {"a number's text", Put::String, 0, 0, {}, u"12,5"},
        {"no text", Put::String},
        {"the start", Put::Date, 0, 0, {2027, 3, 1, 1, 8, 30, 15, 250}},
        {"the start, handed another weekday", Put::Date, 0, 0, {2027, 3, 5, 1, 8, 30, 15, 250}},
        {"another date", Put::Date, 0, 0, {2027, 3, 0, 2, 8, 30, 15, 250}},
        {"no date", Put::Date},
        {"a year before 100", Put::Date, 0, 0, {50, 1, 0, 1, 0, 0, 0, 0}},
        {"a 31 February", Put::Date, 0, 0, {2027, 2, 0, 31, 8, 0, 0, 0}},
        {"the job", Put::Guid, 0, 0, {}, {}, kJobID},
        {"another job", Put::Guid, 0, 0, {}, {}, kv::MakeGuid("5B0C7E21-93D4-4A6F-8E15-C2D3E4F50617")},
        {"no job", Put::Guid},
    };
    auto byObject = [](_IData* data, const SCase& c) -> HRESULT {
        switch (c.put) {
        case Put::Int:
            return data->put_Int(c.i);
        case Put::Double:
            return data->put_Double(c.d);
        case Put::String:
            return data->put_String(TextOf(c.text));
        case Put::Date: {
            kv::ComPtr<IDateTimeData> date;
            if (data->QueryInterface(IID_IDateTimeData, date.PutVoid()) != S_OK || !date)
                return E_FAIL;
            return date->SetValue(c.t);
        }
        case Put::Guid: {
            kv::ComPtr<IGuidData> guid;
            if (data->QueryInterface(IID_IGuidData, guid.PutVoid()) != S_OK || !guid)
                return E_FAIL;
            return guid->SetGUID(c.g);
        }
        }
        return E_UNEXPECTED;
    };
    auto byLine = [](ICellValues* values, int id, const SCase& c) -> HRESULT {
        switch (c.put) {
        case Put::Int:
            return values->PutCellInt(id, c.i);
        case Put::Double:
            return values->PutCellDouble(id, c.d);
        case Put::String:
            return values->PutCellString(id, TextOf(c.text));
        case Put::Date:
            return values->PutCellDate(id, &c.t);
        case Put::Guid:
            return values->PutCellGuid(id, &c.g);
        }
        return E_UNEXPECTED;
    };
    // The records an undo save of what changed writes, by ID.
    auto recorded = [](IPersistUndo* persist, common::testing::RecordingUndo* undo) {
        undo->Clear();
        std::string out = std::to_string(uint32_t(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED)));
        for (int id = 1; id < 100; ++id)
            if (undo->Has(id))
                out += " " + std::to_string(id) + ":" + std::string(undo->Record(id).begin(), undo->Record(id).end());
        return out;
    };
    std::vector<SCellSpec> cells = Cells();
    cells[0].flags = 0;  // the count's changes are told to no one
    const std::vector<uint8_t> stream = LineStream(cells);
    for (const SCellSpec& cell : cells) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(kv::ToUtf8(cell.name) + ": " + c.what);
            std::string trace[4];
            std::vector<uint8_t> saved[4];
            for (int way = 0; way < 4; ++way) {
                // 0: the object made for the write; 1: the line's write of a held value;
                // 2: the object made before, written; 3: the line's write of that object.
                kv::ComPtr<ILine> line = LoadedLine(stream);
                ASSERT_TRUE(line);
                kv::ComPtr<ICellValues> values = line.As<ICellValues>();
                kv::ComPtr<IPersistUndo> persist = line.As<IPersistUndo>();
                kv::ComPtr<CCellSite> site;
                kv::CreateObject(site.ReleaseAndGetAddressOf());
                line->SetSite(site.Get(), 1);
                if (way >= 2)
                    ASSERT_TRUE(DataOf(line.Get(), cell.id));
                auto undo = common::testing::NewRecordingUndo();
                ASSERT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
                auto write = [&] {
                    if (way % 2)
                        return byLine(values.Get(), cell.id, c);
                    kv::ComPtr<_IData> data;
                    const HRESULT hr = values->ReadCellData(cell.id, data.GetAddressOf());
                    return FAILED(hr) ? hr : byObject(data.Get(), c);
                };
                std::string& t = trace[way];
                for (int time = 0; time < 2; ++time) {
                    t += std::to_string(uint32_t(write())) + " reports";
                    for (int id : site->cells)
                        t += ' ' + std::to_string(id);
                    site->cells.clear();
                    t += " | " + recorded(persist.Get(), undo.Get()) + " | ";
                }
                t += ReadCell(line.Get(), cell.id, Read::Double) + ReadCell(line.Get(), cell.id, Read::Date) +
                     ReadCell(line.Get(), cell.id, Read::Guid);
                ASSERT_TRUE(DataOf(line.Get(), cell.id));
                t += " | made: " + recorded(persist.Get(), undo.Get());
                kv::ComPtr<IStream> out;
                ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
                EXPECT_EQ(line->Save(out.Get(), nullptr), S_OK);
                saved[way] = BytesOf(out.Get());
                line->SetSite(nullptr, 0);
            }
            EXPECT_EQ(trace[1], trace[0]);
            EXPECT_EQ(trace[3], trace[2]);
            EXPECT_TRUE(saved[1] == saved[0] && saved[3] == saved[2]);
        }
    }
    kv::ComPtr<ICellValues> values = LoadedLine(stream).As<ICellValues>();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->PutCellInt(99, 1), E_INVALIDARG);
    EXPECT_EQ(values->PutCellDate(5, nullptr), E_INVALIDARG);
    EXPECT_EQ(values->PutCellGuid(6, nullptr), E_INVALIDARG);
}

TEST(RegisteredLine, SaveWritesTheStreamItReadWhetherOrNotObjectsWereMade)
{
    // A text longer than the writer gathers in one piece, after and before short cells.
    std::vector<SCellSpec> cells = Cells();
    cells.insert(cells.begin() + 4, {10, u"Note", &CLSID_StringData, TextBytes(std::u16string(1500, u'ж'))});
    const std::vector<uint8_t> stream = LineStream(cells);
    kv::ComPtr<ILine> line = LoadedLine(stream);
    ASSERT_TRUE(line);
    for (bool madeSome : {false, true}) {
        SCOPED_TRACE(madeSome ? "with objects of every other cell" : "values only");
        if (madeSome) {
            for (size_t i = 0; i < cells.size(); i += 2)
                ASSERT_TRUE(DataOf(line.Get(), cells[i].id));
        }
        kv::ComPtr<IStream> out;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
        ASSERT_EQ(line->Save(out.Get(), nullptr), S_OK);
        EXPECT_EQ(BytesOf(out.Get()), stream);
    }
}

// What a new data object of the class writes into a stream.
std::vector<uint8_t> NewObjectBytes(const CLSID& clsid)
{
    kv::ComPtr<_IData> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, object.PutVoid()), S_OK)
        << kv::LastActivationError();
    kv::ComPtr<IData> data = object ? object.As<IData>() : nullptr;
    kv::ComPtr<IStream> out;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
    if (data) {
        EXPECT_EQ(data->Save(out.Get()), S_OK);
    }
    return BytesOf(out.Get());
}

TEST(RegisteredLine, ACellHoldingANewObjectsFormActsAsItsObjectWhenMadeLater)
{
    // Cells of data types that are not basic ones: two hold what a new object
    // writes, one a job list with an entry; a held value between them.
    common::ByteWriter listed;
    listed.U8(1);
    listed.U32(4 + 32);
    listed.U32(1);
    listed.Guid(kJobID);
    listed.Guid(kTypeID);
    const std::vector<SCellSpec> cells = {
        {11, u"JobsGUID", &CLSID_JobsGUIDData, NewObjectBytes(CLSID_JobsGUIDData), CELL_FLAG_NOTIFY},
        {1, u"Count", &CLSID_IntegerData, IntBytes(-42)},
        {12, u"Cost", &CLSID_SumPriceDistributionData, NewObjectBytes(CLSID_SumPriceDistributionData)},
        {13, u"Jobs", &CLSID_JobsGUIDData, listed.TakeBytes()},
    };
    const std::vector<uint8_t> stream = LineStream(cells);
    // A stream that lends its bytes lets the line keep those cells unmade;
    // one that does not has every object made as the line reads it.
    auto load = [&](bool lending) {
        kv::ComPtr<ILine> line;
        EXPECT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, line.PutVoid()), S_OK);
        kv::ComPtr<IStream> in = lending ? common::testing::LendingStreamOf(stream) : StreamOf(stream);
        EXPECT_EQ(line->Load(in.Get(), nullptr), S_OK);
        return line;
    };
    // What a line shows of itself: its stream, its undo records, the stream
    // of each cell's object and what the notifying cell reports.
    auto observe = [&](bool lending, bool objectsAskedFirst) {
        kv::ComPtr<ILine> line = load(lending);
        std::ostringstream seen;
        if (!line)
            return seen.str();
        if (objectsAskedFirst)
            for (const SCellSpec& c : cells)
                DataOf(line.Get(), c.id);
        kv::ComPtr<CCellSite> site;
        kv::CreateObject(site.ReleaseAndGetAddressOf());
        line->SetSite(site.Get(), 1);
        kv::ComPtr<IStream> out;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
        EXPECT_EQ(line->Save(out.Get(), nullptr), S_OK);
        EXPECT_EQ(BytesOf(out.Get()), stream);
        kv::ComPtr<IPersistUndo> persist = line.As<IPersistUndo>();
        auto undo = common::testing::NewRecordingUndo();
        EXPECT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
        for (int id = 1; id < 20; ++id)
            if (undo->Has(id))
                seen << "record " << id << ": " << undo->Record(id).size() << " bytes "
                     << std::string(undo->Record(id).begin(), undo->Record(id).end()) << "\n";
        EXPECT_EQ(persist->LoadUndo(undo, 0), S_OK);
        EXPECT_EQ(line->ForceRecalcCell(11), S_OK);
        for (const SCellSpec& c : cells) {
            kv::ComPtr<IData> data = DataOf(line.Get(), c.id).As<IData>();
            kv::ComPtr<IStream> cellOut;
            EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &cellOut), S_OK);
            EXPECT_EQ(data ? data->Save(cellOut.Get()) : E_FAIL, S_OK);
            EXPECT_EQ(BytesOf(cellOut.Get()), c.bytes) << "cell " << c.id;
        }
        seen << "reported:";
        for (int id : site->cells)
            seen << " " << id;
        line->SetSite(nullptr, 0);
        return seen.str();
    };
    const std::string made = observe(false, false);
    EXPECT_NE(made.find("reported: 11"), std::string::npos) << made;
    // A line loaded alike before the others' objects are made is not touched by them.
    kv::ComPtr<ILine> alike = load(true);
    for (bool objectsAskedFirst : {false, true}) {
        SCOPED_TRACE(objectsAskedFirst ? "objects asked for first" : "objects left unmade");
        EXPECT_EQ(observe(true, objectsAskedFirst), made);
    }
    ASSERT_TRUE(alike);
    kv::ComPtr<IStream> out;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
    ASSERT_EQ(alike->Save(out.Get(), nullptr), S_OK);
    EXPECT_EQ(BytesOf(out.Get()), stream);
}

TEST(RegisteredLine, ADamagedValueIsRefusedAsTheDataTypeRefusesIt)
{
    struct SCase {
        const char* what;
        SCellSpec cell;
    };
    const SCase cases[] = {
        {"a flag of 2", {1, u"Main", &CLSID_BooleanData, {1, 2}}},
        {"a 31 February", {1, u"Start", &CLSID_DateTimeData, DateBytes(1, SYSTEMTIME{2027, 2, 0, 31, 0, 0, 0, 0}, 0)}},
        {"a date style of 3", {1, u"Start", &CLSID_DateTimeData, DateBytes(0, SYSTEMTIME{}, 3)}},
        {"16 decimals", {1, u"Price", &CLSID_DoubleData, DoubleBytes(1, 2, 16, 0)}},
        {"an unknown version", {1, u"Count", &CLSID_IntegerData, {2, 0, 0, 0, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ComPtr<_IData> object;
        ASSERT_EQ(CoCreateInstance(*c.cell.clsid, nullptr, CLSCTX_ALL, IID__IData, object.PutVoid()), S_OK);
        const HRESULT objectAnswer = kv::ComPtr<IData>(object.As<IData>())->Load(StreamOf(c.cell.bytes).Get());
        ASSERT_TRUE(FAILED(objectAnswer));
        kv::ComPtr<ILine> line;
        ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, line.PutVoid()), S_OK);
        EXPECT_EQ(line->Load(StreamOf(LineStream({c.cell})).Get(), nullptr), objectAnswer);
    }
}

// The undo record of a held value is the one its data object writes and reads.
TEST(RegisteredLine, UndoOfAHeldValueBringsItBackWithOrWithoutItsObject)
{
    const std::vector<SCellSpec> cells = Cells();
    for (bool objectMadeAfterwards : {false, true}) {
        SCOPED_TRACE(objectMadeAfterwards ? "object made after the record" : "value held throughout");
        kv::ComPtr<ILine> line = LoadedLine(LineStream(cells));
        ASSERT_TRUE(line);
        kv::ComPtr<CCellSite> site;
        kv::CreateObject(site.ReleaseAndGetAddressOf());
        line->SetSite(site.Get(), 1);
        kv::ComPtr<IPersistUndo> persist = line.As<IPersistUndo>();
        auto undo = common::testing::NewRecordingUndo();
        ASSERT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
        // A second record only for what changed since: nothing.
        ASSERT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);

        // The record of the price as the double data type writes it, found among the records.
        common::ByteWriter block;
        block.U32(uint32_t(cells[1].bytes.size()));
        block.Raw(cells[1].bytes.data(), cells[1].bytes.size());
        int priceID = 0;
        for (int id = 1; id < 40 && !priceID; ++id)
            if (undo->Record(id) == block.Bytes())
                priceID = id;
        ASSERT_NE(priceID, 0) << "no record holds the price's stream form";

        if (objectMadeAfterwards) {
            kv::ComPtr<_IData> price = DataOf(line.Get(), 2);
            ASSERT_TRUE(price);
            ASSERT_EQ(price->put_Double(99), S_OK);
            site->cells.clear();
        } else {
            // Another value in the record: loading it puts that value back.
            const std::vector<uint8_t> other = DoubleBytes(7.25, 2, 3, 0x10);
            common::ByteWriter otherBlock;
            otherBlock.U32(uint32_t(other.size()));
            otherBlock.Raw(other.data(), other.size());
            undo->Record(priceID) = otherBlock.Bytes();
        }
        ASSERT_EQ(persist->LoadUndo(undo, 0), S_OK);
        EXPECT_EQ(ReadCell(line.Get(), 2, Read::Double), objectMadeAfterwards ? "0 12.5" : "0 7.25");
        // Every cell whose record was read reports, as its data object would.
        EXPECT_EQ(std::count(site->cells.begin(), site->cells.end(), 2), 1);
        line->SetSite(nullptr, 0);
    }
}

// The stamps of a line's cells (the line's stamp, each object's counter and
// its count) stay while nothing changes the cells and move with every change
// of one of them, whatever route it takes: a held value loaded by undo or by
// a stream, an object made, an object's value or format written with or
// without a notice, a cell added. A held date (written apart), a cell whose
// object keeps no count or a missing cell gives no stamps.
TEST(RegisteredLine, CellStampsMoveWithEveryChangeOfTheirCells)
{
    std::vector<SCellSpec> cells = Cells();
    cells[2].flags = 0;  // the name's object tells no one of its changes
    const std::vector<uint8_t> stream = LineStream(cells);
    const int ids[] = {2, 3};  // the price, the name
    struct SStamps {
        HRESULT hr = E_FAIL;
        uint64_t line = 0;
        IDataChangeCount* counters[2] = {};  // compared only
        uint32_t counts[2] = {};
        bool operator==(const SStamps& o) const
        {
            return hr == o.hr && line == o.line && std::equal(counters, counters + 2, o.counters) &&
                   std::equal(counts, counts + 2, o.counts);
        }
    };
    auto valuesOf = [](ILine* line) { return kv::ComPtr<ILine>(line).As<ICellValues>(); };
    auto stampsOf = [&](ILine* line) {
        SStamps s;
        s.hr = valuesOf(line)->ReadCellStamps(ids, 2, &s.line, s.counters);
        for (IDataChangeCount*& counter : s.counters)
            if (counter) {
                s.counts[&counter - s.counters] = counter->ChangeCount();
                counter->Release();  // the cell keeps its object
            }
        return s;
    };
    using Step = std::function<void(ILine*)>;
    const Step none = [](ILine*) {};
    const Step priceObject = [](ILine* line) { ASSERT_TRUE(DataOf(line, 2)); };
    const Step nameObject = [](ILine* line) { ASSERT_TRUE(DataOf(line, 3)); };
    struct Case {
        const char* name;
        Step before, change;
        bool moves = true;
    };
    const Case cases[] = {
        {"nothing", none, none, false},
        {"nothing after the objects are made",
         [&](ILine* line) {
             priceObject(line);
             nameObject(line);
         },
         none, false},
        {"another cell's held date written", none,
         [&](ILine* line) {
             const SYSTEMTIME other{2027, 3, 1, 2, 9, 0, 0, 0};
             EXPECT_EQ(valuesOf(line)->UpdateCellDate(5, &other), S_OK);
         },
         false},
        {"a held value's object made", none, priceObject},
        {"a held value written through the line", none,
         [&](ILine* line) { EXPECT_EQ(valuesOf(line)->PutCellDouble(2, 99), S_OK); }},
        {"a held value written through the line with the value it holds", none,
         [&](ILine* line) { EXPECT_EQ(valuesOf(line)->PutCellDouble(2, 12.5), S_OK); }, false},
        {"an object's value written, told", priceObject,
         [](ILine* line) { EXPECT_EQ(DataOf(line, 2)->put_Double(99), S_OK); }},
        {"an object's value written, told to no one", nameObject,
         [](ILine* line) { EXPECT_EQ(DataOf(line, 3)->put_String(kv::Bstr(u"Песок")), S_OK); }},
        {"a number's display decimals set", priceObject,
         [](ILine* line) { EXPECT_EQ(DataOf(line, 2).As<INumberFormat>()->SetDisplayDecimals(0), S_OK); }},
        {"a held value loaded by undo", none,
         [&](ILine* line) {
             kv::ComPtr<IPersistUndo> persist = kv::ComPtr<ILine>(line).As<IPersistUndo>();
             auto undo = common::testing::NewRecordingUndo();
             ASSERT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
             common::ByteWriter block;
             block.U32(uint32_t(cells[1].bytes.size()));
             block.Raw(cells[1].bytes.data(), cells[1].bytes.size());
             const std::vector<uint8_t> other = DoubleBytes(7.25, 2, 3, 0x10);
             common::ByteWriter otherBlock;
             otherBlock.U32(uint32_t(other.size()));
             otherBlock.Raw(other.data(), other.size());
             for (int id = 1; id < 40; ++id)
                 if (undo->Record(id) == block.Bytes())
                     undo->Record(id) = otherBlock.Bytes();
             ASSERT_EQ(persist->LoadUndo(undo, 0), S_OK);
             EXPECT_EQ(ReadCell(line, 2, Read::Double), "0 7.25");
         }},
        {"the line loaded from a stream", none,
         [&](ILine* line) {
             std::vector<SCellSpec> other = cells;
             other[1].bytes = DoubleBytes(7.25, 2, 3, 0x10);
             EXPECT_EQ(line->Load(StreamOf(LineStream(other)).Get(), nullptr), S_OK);
         }},
        {"a cell added", none,
         [](ILine* line) {
             kv::ComPtr<_IData> data;
             ASSERT_EQ(CoCreateInstance(CLSID_IntegerData, nullptr, CLSCTX_ALL, IID__IData, data.PutVoid()), S_OK);
             EXPECT_EQ(line->CreateCell(30, kv::Bstr(u"Added"), CLSID_IntegerData, data.Get(), 0), S_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv::ComPtr<ILine> line = LoadedLine(stream);
        ASSERT_TRUE(line);
        c.before(line.Get());
        const SStamps before = stampsOf(line.Get());
        ASSERT_EQ(before.hr, S_OK);
        EXPECT_NE(before.line, 0u);
        c.change(line.Get());
        const SStamps after = stampsOf(line.Get());
        EXPECT_EQ(after.hr, S_OK);
        EXPECT_EQ(after == before, !c.moves);
    }
    // A line made where another lay never answers that one's stamps.
    SStamps first;
    {
        kv::ComPtr<ILine> line = LoadedLine(stream);
        first = stampsOf(line.Get());
    }
    EXPECT_FALSE(stampsOf(LoadedLine(stream).Get()) == first);
    // A held date, a boolean's object (it keeps no count) and a missing cell have none.
    kv::ComPtr<ILine> line = LoadedLine(stream);
    ASSERT_TRUE(DataOf(line.Get(), 4));
    uint64_t stamp = 0;
    IDataChangeCount* counters[2] = {};
    for (const int cell : {5, 4, 99}) {
        const int asked[] = {2, cell};
        EXPECT_EQ(valuesOf(line.Get())->ReadCellStamps(asked, 2, &stamp, counters), S_FALSE) << cell;
        EXPECT_EQ(counters[0], nullptr);
        EXPECT_EQ(counters[1], nullptr);
    }
}

// A cell left out of a loaded line's block (it held nothing but its kind)
// takes a value through its data object like any other, the others reading
// as they did (a short text seen in place stays where it was seen), and the
// undo record taken before brings the line back whole. A line loaded alike
// (its cells left out alike) is not touched by the change.
TEST(RegisteredLine, AnEmptyCellTakesAValueAndUndoBringsTheLineBack)
{
    std::vector<SCellSpec> cells = Cells();
    cells.push_back({17, u"Unit", &CLSID_StringData, TextBytes(u"шт")});
    const std::vector<uint8_t> stream = LineStream(cells);
    const Read reads[] = {Read::Int, Read::Double, Read::Date, Read::Guid, Read::String};
    auto readAll = [&](ILine* line) {
        std::vector<std::string> all;
        for (const SCellSpec& cell : cells)
            for (Read read : reads)
                all.push_back(ReadCell(line, cell.id, read));
        return all;
    };
    kv::ComPtr<ILine> line = LoadedLine(stream);
    kv::ComPtr<ILine> alike = LoadedLine(stream);
    ASSERT_TRUE(line && alike);
    const std::vector<std::string> before = readAll(line.Get());
    kv::ComPtr<IPersistUndo> persist = line.As<IPersistUndo>();
    auto undo = common::testing::NewRecordingUndo();
    ASSERT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);

    kv::ComPtr<ICellValues> values = line.As<ICellValues>();
    ASSERT_TRUE(values);
    auto viewUnit = [&] {
        LPCOLESTR text = nullptr;
        UINT length = 0;
        EXPECT_EQ(values->ViewCellString(17, &text, &length), S_OK);
        return std::u16string_view(text, length);
    };
    const std::u16string_view unit = viewUnit();
    ASSERT_EQ(unit, u"шт");

    kv::ComPtr<_IData> price = DataOf(line.Get(), 18);
    ASSERT_TRUE(price);
    ASSERT_EQ(price->put_Double(4), S_OK);
    EXPECT_EQ(viewUnit().data(), unit.data());
    EXPECT_EQ(unit, u"шт");
    // As a line loaded with that value reads.
    std::vector<SCellSpec> changed = cells;
    for (SCellSpec& cell : changed)
        if (cell.id == 18)
            cell.bytes = DoubleBytes(4, -1, -1, 0);
    kv::ComPtr<ILine> loadedChanged = LoadedLine(LineStream(changed));
    ASSERT_TRUE(loadedChanged);
    const std::vector<std::string> expected = readAll(loadedChanged.Get());
    EXPECT_NE(expected, before);
    EXPECT_EQ(readAll(line.Get()), expected);
    EXPECT_EQ(readAll(alike.Get()), before);

    ASSERT_EQ(persist->LoadUndo(undo, 0), S_OK);
    EXPECT_EQ(readAll(line.Get()), before);
    kv::ComPtr<IStream> out;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &out), S_OK);
    ASSERT_EQ(line->Save(out.Get(), nullptr), S_OK);
    EXPECT_EQ(BytesOf(out.Get()), stream);
}

TEST(RegisteredLine, ForceRecalcOfAHeldValueReportsTheCell)
{
    kv::ComPtr<ILine> line = LoadedLine(LineStream(Cells()));
    ASSERT_TRUE(line);
    kv::ComPtr<CCellSite> site;
    kv::CreateObject(site.ReleaseAndGetAddressOf());
    line->SetSite(site.Get(), 1);
    ASSERT_EQ(line->ForceRecalcCell(3), S_OK);
    EXPECT_EQ(site->cells, std::vector<int>{3});
    line->SetSite(nullptr, 0);
}

std::vector<uint8_t> SavedWith(ILine* line, IDataCache* cache, bool lending)
{
    if (!lending) {
        kv::ComPtr<IStream> out = StreamOf({});
        EXPECT_EQ(line->Save(out.Get(), cache), S_OK);
        return BytesOf(out.Get());
    }
    kv::ComPtr<common::testing::CLendingStream> out;
    EXPECT_EQ(kv::CreateObject(out.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(line->Save(out.Get(), cache), S_OK);
    return out->Bytes();
}

HRESULT LoadWith(ILine* line, const std::vector<uint8_t>& bytes, IDataCache* cache, bool lending)
{
    if (!lending)
        return line->Load(StreamOf(bytes).Get(), cache);
    kv::ComPtr<common::testing::CLendingStream> in;
    EXPECT_EQ(kv::CreateObject(in.ReleaseAndGetAddressOf(), bytes), S_OK);
    return line->Load(in.Get(), cache);
}

// Lines of one type written with a data cache and read back through a stream
// that lends its bytes and room come out as they do field by field, whether
// a cell repeats the one before it at its position or differs in its ID, name,
// flags or class, or holds a text longer than a piece; a stream cut anywhere
// is refused with the same answer either way.
TEST(RegisteredLine, LinesInPlaceMatchFieldByField)
{
    std::vector<SCellSpec> changed = Cells();
    changed[0] = {1, u"Count", &CLSID_DoubleData, DoubleBytes(-42, 0, 0, 0)};
    changed[1].name = u"Цена";
    changed[3].id = 40;
    changed[4].flags = 0;
    const std::u16string longText(700, u'ж');
    changed[6].bytes = TextBytes(longText);
    const std::vector<std::vector<uint8_t>> lines = {LineStream(Cells()), LineStream(Cells()), LineStream(changed),
                                                     LineStream(changed), LineStream(Cells())};
    kv::ComPtr<IDataCache> caches[2];
    for (auto& cache : caches)
        ASSERT_EQ(CoCreateInstance(CLSID_DataCache, nullptr, CLSCTX_ALL, IID_IDataCache, cache.PutVoid()), S_OK);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        kv::ComPtr<ILine> line = LoadedLine(lines[i]);
        ASSERT_TRUE(line);
        const std::vector<uint8_t> plain = SavedWith(line.Get(), caches[0].Get(), false);
        ASSERT_EQ(SavedWith(line.Get(), caches[1].Get(), true), plain);
        for (bool lending : {false, true}) {
            kv::ComPtr<ILine> copy;
            ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, copy.PutVoid()), S_OK);
            ASSERT_EQ(LoadWith(copy.Get(), plain, caches[lending].Get(), lending), S_OK);
            EXPECT_EQ(SavedWith(copy.Get(), nullptr, false), lines[i]) << lending;
        }
        if (i != 3)
            continue;
        for (size_t n = 0; n < plain.size(); ++n) {
            const std::vector<uint8_t> cut(plain.begin(), plain.begin() + int64_t(n));
            kv::ComPtr<ILine> a, b;
            ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, a.PutVoid()), S_OK);
            ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, b.PutVoid()), S_OK);
            const HRESULT field = LoadWith(a.Get(), cut, caches[0].Get(), false);
            EXPECT_TRUE(FAILED(field)) << n;
            EXPECT_EQ(LoadWith(b.Get(), cut, caches[1].Get(), true), field) << n;
        }
    }
    kv::ComPtr<IStream> stored[2] = {StreamOf({}), StreamOf({})};
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(caches[k]->Save(stored[k].Get()), S_OK);
    EXPECT_EQ(BytesOf(stored[0].Get()), BytesOf(stored[1].Get()));
}

// Lines of one type written and read one after another with different caches,
// and with a cache whose entries a load replaced: each line names its cells by
// the indices of its own cache, whatever the cache before held.
TEST(RegisteredLine, EachLineNamesItsCellsByTheIndicesOfItsOwnCache)
{
    auto newCache = [] {
        kv::ComPtr<IDataCache> cache;
        EXPECT_EQ(CoCreateInstance(CLSID_DataCache, nullptr, CLSCTX_ALL, IID_IDataCache, cache.PutVoid()), S_OK);
        return cache;
    };
    kv::ComPtr<IDataCache> first = newCache(), shifted = newCache();
    for (const char16_t* filler : {u"Price", u"A", u"B", u"Count"}) {
        int index = -1;
        ASSERT_EQ(shifted->SetBSTR(const_cast<BSTR>(filler), &index), S_OK);
    }
    int index = -1;
    ASSERT_EQ(shifted->SetGUID(CLSID_StringData, &index), S_OK);
    auto reloaded = [&] {
        kv::ComPtr<IStream> stored = StreamOf({});
        EXPECT_EQ(shifted->Save(stored.Get()), S_OK);
        kv::ComPtr<IStream> back = StreamOf(BytesOf(stored.Get()));
        EXPECT_EQ(first->Load(back.Get()), S_OK);
        return first;
    };
    const std::vector<uint8_t> original = LineStream(Cells());
    kv::ComPtr<ILine> line = LoadedLine(original);
    ASSERT_TRUE(line);
    const struct {
        const char* name;
        std::function<kv::ComPtr<IDataCache>()> cache;
    } cases[] = {
        {"a new cache", [&] { return first; }},
        {"a cache that held other entries first", [&] { return shifted; }},
        {"the first cache again", [&] { return first; }},
        {"the first cache after a load replaced its entries", reloaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::ComPtr<IDataCache> cache = c.cache();
        for (bool lending : {false, true}) {
            const std::vector<uint8_t> saved = SavedWith(line.Get(), cache.Get(), lending);
            kv::ComPtr<ILine> copy;
            ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, copy.PutVoid()), S_OK);
            ASSERT_EQ(LoadWith(copy.Get(), saved, cache.Get(), lending), S_OK);
            EXPECT_EQ(SavedWith(copy.Get(), nullptr, false), original) << lending;
        }
    }
}

}  // namespace
}  // namespace ostrel::test
