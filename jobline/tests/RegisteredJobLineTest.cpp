// A job line created through the registry, with the host's data types, as
// the host and scripts use it.
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <kvstorage/storage.h>

#include "idl/CellValues.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"
#include "idl/Undo.h"

#include "common/testing/RecordingUndo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The owner given to the line in SetUp. It keeps just the cell IDs of the change reports, in the
// order they arrive, so a test can compare the whole list with what an edit should have reported.
class CSite : public kv::ComImpl<CSite, ILineSite> {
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
    HRESULT GetLevel(ULONG, int* p) noexcept override
    {
        *p = 0;
        return S_OK;
    }
    // DoSetSite in CacheableLine.h gives up early when this call fails. A null host with S_OK
    // tells it that the line stands under no other line, so the line is the top of its tree and
    // keeps the GUID index itself.
    HRESULT GetHost(ULONG, IUnknown** pp) noexcept override
    {
        *pp = nullptr;
        return S_OK;
    }
    HRESULT GetMasterProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    HRESULT GetFormProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    std::vector<int> cells;

protected:
    ~CSite() override = default;
};

// Each test gets a new line made from its ProgID, with a CSite as its owner. job and disp are two
// interfaces of that one object: tests edit through job, read as a script does through disp, fetch
// data objects with Item, and look in site->cells for the reports that came back.
class RegisteredJobLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs, which is
        // why TearDown checks job.
        ASSERT_EQ(kv::CreateByProgId(u"KVT.PlanJobLine", IID_IPlanJobLine, job.PutVoid()), S_OK)
            << kv::LastActivationError();
        job->QueryInterface(IID__IPlanJobLine, disp.PutVoid());
        kv::CreateObject(site.ReleaseAndGetAddressOf());
        // The cookie can be any number, because CSite ignores it.
        job->SetSite(site.Get(), 5);
        disp->get_Cells(&cells);
    }
    void TearDown() override
    {
        // The line holds a reference to its owner, and this drops it before the fixture's own
        // pointers go. A test may already have taken the owner away: with no former owner,
        // DoSetSite has nothing to remove and returns S_OK.
        if (job)
            job->SetSite(nullptr, 0);
    }
    // Fetches the data object of one cell, by number or by name. The result is null when the item
    // is no object or has no _IData, so callers assert on it before use.
    kv::ComPtr<_IData> Item(kv::Variant key)
    {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(cells->get_Item(key, &out), S_OK);
        kv::ComPtr<_IData> data;
        if (out.vt == VT_DISPATCH && out.pdispVal)
            out.pdispVal->QueryInterface(IID__IData, data.PutVoid());
        // Releases the reference that get_Item handed out; data holds its own by now.
        VariantClear(&out);
        return data;
    }

    kv::ComPtr<IPlanJobLine> job;
    kv::ComPtr<_IPlanJobLine> disp;
    kv::ComPtr<CSite> site;
    kv::ComPtr<_ICells> cells;
};

// Reads a property through IDispatch, by name, as a script does.
kv::Variant GetByName(IDispatch* d, const char16_t* name)
{
    DISPID id = 0;
    // GetIDsOfNames takes its names as non-const pointers, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << kv::ToUtf8(name);
    DISPPARAMS none{};
    kv::Variant result;
    EXPECT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    return result;
}

}  // namespace

// Late-bound callers depend on the default values, the property names and the DISPIDs, so all
// three are pinned here.
TEST_F(RegisteredJobLine, ScriptsSeeTheDefaultsAndTheNumbering)
{
    ASSERT_TRUE(disp);
    EXPECT_EQ(GetByName(disp.Get(), u"Volume").dblVal, -1.0);
    EXPECT_EQ(kv::ToUtf8(GetByName(disp.Get(), u"WorkType").bstrVal), "Работа");
    EXPECT_EQ(kv::ToUtf8(GetByName(disp.Get(), u"text7").bstrVal), "Создание");
    EXPECT_EQ(kv::ToUtf8(GetByName(disp.Get(), u"TypeName").bstrVal), "Работа");
    // These numbers are fixed for clients that have bound to them. Cells has 0, which is
    // DISPID_VALUE, the member meant when a caller names none.
    struct Case {
        const char16_t* name;
        DISPID id;
    } cases[] = {{u"Number", 0x60030000}, {u"Code", 0x60030002}, {u"Volume", 0x60030006},
                 {u"Description", 0x600300C8}, {u"Cells", 0}, {u"DelSubLine", 5}};
    for (const Case& c : cases) {
        // Starts at -1 and not 0, because 0 is the right answer for Cells and a call that wrote
        // nothing would then pass.
        DISPID id = -1;
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id) << kv::ToUtf8(c.name);
    }
    // A put through Invoke follows the setter's rounding.
    DISPID put = DISPID_PROPERTYPUT;
    kv::Variant value(1.23456789);
    // Automation wants the new value of a property put passed as a named argument called
    // DISPID_PROPERTYPUT, so both counts are 1.
    DISPPARAMS params{&value, &put, 1, 1};
    EXPECT_EQ(disp->Invoke(0x60030006, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
    // The setter keeps six decimals: 1.23456789 becomes 1.234568.
    EXPECT_DOUBLE_EQ(GetByName(disp.Get(), u"Volume").dblVal, 1.234568);
    // Exactly one report, from the put. The reads by name before it must not have reported
    // anything.
    EXPECT_EQ(site->cells, std::vector<int>{103});
}

TEST_F(RegisteredJobLine, CellItemsAreDataObjectsOfTheRightType)
{
    // The number 3 is a place in the collection and not a cell ID; the IDs run from 100 to 201.
    kv::ComPtr<_IData> volume = Item(kv::Variant(LONG(3)));
    ASSERT_TRUE(volume);
    double d = 0;
    EXPECT_EQ(volume->get_Double(&d), S_OK);
    EXPECT_EQ(d, -1.0);
    // The object carries two precisions: two decimals for display and six for the value it keeps.
    kv::ComPtr<INumberFormat> format;
    ASSERT_EQ(volume->QueryInterface(IID_INumberFormat, format.PutVoid()), S_OK);
    int shown = 0, kept = 0;
    format->GetDisplayDecimals(&shown);
    format->GetDecimals(&kept);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(kept, 6);
    // The first object is still held while the second is made, so the two cannot share an address
    // by reuse and the comparison is sound.
    kv::ComPtr<_IData> again = Item(kv::Variant(LONG(3)));
    EXPECT_FALSE(kv::SameObject(volume.Get(), again.Get())) << "a new object on every request";

    kv::ComPtr<_IData> id = Item(kv::Variant(u"ID"));
    ASSERT_TRUE(id);
    kv::Bstr text;
    id->get_String(&text);
    EXPECT_EQ(text.Utf8(), "{00000000-0000-0000-0000-000000000000}");

    kv::ComPtr<_IData> delay = Item(kv::Variant(u"Delay"));
    ASSERT_TRUE(delay);
    kv::ComPtr<IDateTimeData> date;
    EXPECT_EQ(delay->QueryInterface(IID_IDateTimeData, date.PutVoid()), S_OK);
}

// Checks the class behind each kind of cell by its CLSID, since objects of different classes could
// all answer _IData alike.
TEST_F(RegisteredJobLine, EveryCellDataTypeIsMadeOfItsOwnClass)
{
    struct Case {
        const char16_t* cell;
        CLSID clsid;
    } cases[] = {
        {u"Number", CLSID_StringData},    {u"Volume", CLSID_DoubleData},        {u"CompletionPer", CLSID_DoubleData},
        {u"StartDate", CLSID_DateTimeData}, {u"Critical", CLSID_BooleanData},   {u"BrigadesQuantity", CLSID_IntegerData},
        {u"ID", CLSID_GuidData},          {u"Text1", CLSID_StringData},        {u"Cost", CLSID_DoubleData},
    };
    // Twice over, so that the second round makes its objects from class
    // objects the first round has already met.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            kv::ComPtr<_IData> data = Item(kv::Variant(c.cell));
            ASSERT_TRUE(data) << kv::ToUtf8(c.cell);
            kv::ComPtr<IData> value;
            ASSERT_EQ(data->QueryInterface(IID_IData, value.PutVoid()), S_OK);
            CLSID clsid{};
            EXPECT_EQ(value->GetClassID(&clsid), S_OK);
            EXPECT_EQ(clsid, c.clsid) << kv::ToUtf8(c.cell) << " in round " << round;
        }
    }
}

// Data objects are made anew on each request, so several can exist for one cell at once. A setter
// on the line must reach all that are still held, whatever was created and released in between.
TEST_F(RegisteredJobLine, HeldDataObjectsFollowChangesAcrossManyRequests)
{
    job->SetVolume(1);
    kv::ComPtr<_IData> first = Item(kv::Variant(u"Volume"));
    std::vector<kv::ComPtr<_IData>> kept;
    // Many objects asked for and let go of, some kept, between the first
    // request and the change.
    for (int i = 0; i < 300; ++i) {
        // The index goes through 0 to 101 twice and then through 0 to 95. The object returned is
        // dropped at the end of the statement.
        Item(kv::Variant(LONG(i % 102)));
        // True for i = 0, 50, 100, 150, 200 and 250, which gives the six objects counted below.
        if (i % 50 == 0)
            kept.push_back(Item(kv::Variant(u"Volume")));
    }
    ASSERT_EQ(kept.size(), 6u);
    job->SetVolume(4);
    double v = 0;
    first->get_Double(&v);
    EXPECT_EQ(v, 4) << "the object asked for first";
    for (const auto& data : kept) {
        // Reset for each object, so that a read that writes nothing cannot pass on the value of
        // the one before.
        v = 0;
        data->get_Double(&v);
        EXPECT_EQ(v, 4) << "the objects kept meanwhile";
    }
}

// The way back from the test above: a put on a data object must change the line's property and be
// reported to the owner like an edit of the line itself.
TEST_F(RegisteredJobLine, EditsThroughDataObjectsReachTheLine)
{
    kv::ComPtr<_IData> labour = Item(kv::Variant(u"Labour"));
    ASSERT_TRUE(labour);
    EXPECT_EQ(labour->put_Double(5), S_OK);
    double v = 0;
    job->GetLabour(&v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(site->cells, std::vector<int>{121});

    // Cleared before each edit, so the list compared afterwards holds the reports of that edit
    // alone.
    site->cells.clear();
    kv::ComPtr<_IData> completion = Item(kv::Variant(u"CompletionPer"));
    ASSERT_TRUE(completion);
    completion->put_Double(40);
    int calcType = 0;
    job->GetVolumeCalcType(&calcType);
    EXPECT_EQ(calcType, 2);
    // One put gives two reports, since it also switches the volume calculation type to 2. The
    // vector comparison fixes their order too.
    EXPECT_EQ(site->cells, (std::vector<int>{147, 139}));

    site->cells.clear();
    kv::ComPtr<_IData> index = Item(kv::Variant(u"PerformanceVolumeIndex"));
    ASSERT_TRUE(index);
    index->put_Double(0.5);
    EXPECT_EQ(site->cells, std::vector<int>{180});

    // A line without an owner takes no edits from its data objects.
    job->SetSite(nullptr, 0);
    labour->put_Double(9);
    job->GetLabour(&v);
    EXPECT_EQ(v, 5);
}

// The limit is inclusive: 3000 is accepted and 3001 is refused.
TEST_F(RegisteredJobLine, ADurationOverTheLimitIsToldToTheUser)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(disp->put_Duration(kv::Bstr(u"3001")), E_FAIL);
    // Reading the captured text also ends the capture. This has to come before the next
    // CaptureStderr, as gtest allows one capture at a time.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Введенная продолжительность превысила максимально допустимое значение."), std::string::npos)
        << told;
    // A refused value must not be reported as a change.
    EXPECT_TRUE(site->cells.empty());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(disp->put_Duration(kv::Bstr(u"3000")), S_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(site->cells, std::vector<int>{113});
}

// Two cells hold a data object of their own instead of a plain value. The test checks the class of
// those objects, the bytes of an untouched distribution, and a save and load through the line.
TEST_F(RegisteredJobLine, HeldCellsAreTheHostsResourceDataTypes)
{
    kv::ComPtr<_IData> days, map;
    ASSERT_EQ(job->GetDaysCostDistribution(&days), S_OK);
    ASSERT_EQ(job->GetResourceMap(&map), S_OK);
    struct Case {
        const char* cell;
        // Not an owning pointer: days and map above keep the objects alive while the table is
        // used.
        _IData* data;
        CLSID clsid;
        IID face;
    } cases[] = {{"DaysCostDistribution", days.Get(), CLSID_DaysCostDistributionData, IID_IDaysCostDistribution},
                 {"ResourceMap", map.Get(), CLSID_ResourceMapData, IID_IResourceMap}};
    for (const Case& c : cases) {
        kv::ComPtr<IData> data;
        ASSERT_EQ(c.data->QueryInterface(IID_IData, data.PutVoid()), S_OK) << c.cell;
        CLSID clsid{};
        EXPECT_EQ(data->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid) << c.cell << ": the host's class, not the job line's stand-in";
        kv::ComPtr<IUnknown> face;
        // A matching CLSID alone would not prove that the object offers the interface its users
        // ask for.
        EXPECT_EQ(c.data->QueryInterface(c.face, face.PutVoid()), S_OK) << c.cell;
    }

    // A new distribution writes what the job line's stand-in writes where
    // the host's classes are not registered, so either reads the other.
    kv::ComPtr<IPersistMemberData> member;
    ASSERT_EQ(days->QueryInterface(IID_IPersistMemberData, member.PutVoid()), S_OK);
    kv::ComPtr<IStream> empty;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &empty), S_OK);
    ASSERT_EQ(member->Save(empty.Get()), S_OK);
    // The size tells how large a buffer to read into. STATFLAG_NONAME spares a name string that
    // the caller would have to free.
    STATSTG st{};
    empty->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    // Save left the position at the end of its data, so reading without this seek would return
    // nothing.
    empty->Seek(zero, STREAM_SEEK_SET, nullptr);
    empty->Read(bytes.data(), ULONG(bytes.size()), nullptr);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 4, 0, 0, 0, 0, 0, 0, 0}));

    // The distribution travels inside the job line's stream.
    kv::ComPtr<IDaysCostDistribution> cost;
    ASSERT_EQ(days->QueryInterface(IID_IDaysCostDistribution, cost.PutVoid()), S_OK);
    // days is the very object the line holds, so what is added to it here is what job->Save writes
    // below.
    cost->Add(1.5);
    cost->Add(2.25);
    kv::ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(job->Save(stream.Get(), nullptr), S_OK);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    kv::ComPtr<IPlanJobLine> back;
    // A second line, created the same way but given no owner; Load needs none.
    ASSERT_EQ(kv::CreateByProgId(u"KVT.PlanJobLine", IID_IPlanJobLine, back.PutVoid()), S_OK);
    ASSERT_EQ(back->Load(stream.Get(), nullptr), S_OK);
    kv::ComPtr<_IData> backDays;
    back->GetDaysCostDistribution(&backDays);
    kv::ComPtr<IDaysCostDistribution> backCost;
    ASSERT_EQ(backDays->QueryInterface(IID_IDaysCostDistribution, backCost.PutVoid()), S_OK);
    int count = 0;
    double total = 0;
    backCost->GetCount(&count);
    backCost->GetTotal(&total);
    EXPECT_EQ(count, 2);
    // 1.5, 2.25 and their sum 3.75 are exact in binary, so plain equality works here.
    EXPECT_EQ(total, 3.75);
}

namespace {

// What the held data objects of a few cells show.
struct Shown {
    std::string name;
    double volume;
    int brigades;
    int critical;
    // The month is enough to tell the two start dates apart: 5 for May and 6 for June.
    WORD startMonth;
    bool operator==(const Shown&) const = default;
};

// gtest prints a failed comparison through this operator instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& o, const Shown& s)
{
    return o << s.name << " " << s.volume << " " << s.brigades << " " << s.critical << " " << s.startMonth;
}

}  // namespace

// Data objects fetched before an edit, an undo or a redo show the line's
// value after it, as views that keep them expect.
TEST_F(RegisteredJobLine, HeldDataObjectsShowTheValueAfterUndoAndRedo)
{
    // SYSTEMTIME puts the day of the week between month and day: {2026, 5, 5, 1, 8, ...} is
    // Friday, 1 May 2026, 08:00.
    const SYSTEMTIME may1{2026, 5, 5, 1, 8, 0, 0, 0}, june1{2026, 6, 1, 1, 8, 0, 0, 0};
    job->SetName(kv::Bstr(u"Кладка"));
    job->SetVolume(10);
    job->SetBrigadesQuantity(2);
    job->SetCritical(0);
    job->SetStartDate(may1);

    // Fetched once and held through every step below. Fetching them again would prove nothing,
    // since each request makes a new object.
    kv::ComPtr<_IData> name = Item(kv::Variant(u"Name"));
    kv::ComPtr<_IData> volume = Item(kv::Variant(u"Volume"));
    kv::ComPtr<_IData> brigades = Item(kv::Variant(u"BrigadesQuantity"));
    kv::ComPtr<_IData> critical = Item(kv::Variant(u"Critical"));
    kv::ComPtr<_IData> start = Item(kv::Variant(u"StartDate"));
    ASSERT_TRUE(name && volume && brigades && critical && start);
    kv::ComPtr<IDateTimeData> startDate;
    ASSERT_EQ(start->QueryInterface(IID_IDateTimeData, startDate.PutVoid()), S_OK);

    // Reads through the held objects and never through the line, so an object that was not
    // refreshed shows its old value.
    auto shown = [&] {
        kv::Bstr text;
        name->get_String(&text);
        Shown s{text.Utf8(), 0, 0, 0, 0};
        volume->get_Double(&s.volume);
        brigades->get_Int(&s.brigades);
        critical->get_Int(&s.critical);
        SYSTEMTIME st{};
        startDate->GetValue(&st);
        s.startMonth = st.wMonth;
        return s;
    };
    const Shown before{"Кладка", 10, 2, 0, 5}, after{"Штукатурка", 12.5, 3, 1, 6};
    EXPECT_EQ(shown(), before);

    // Two records, one of the state before the edits and one of the state after. Loading the first
    // plays the undo and loading the second the redo.
    kv::ComPtr<common::testing::RecordingUndo> recordBefore = common::testing::NewRecordingUndo();
    kv::ComPtr<common::testing::RecordingUndo> recordAfter = common::testing::NewRecordingUndo();
    kv::ComPtr<IPersistUndo> undo;
    ASSERT_EQ(job->QueryInterface(IID_IPersistUndo, undo.PutVoid()), S_OK);
    ASSERT_EQ(undo->SaveUndo(recordBefore.Get(), UNDO_BEGIN_OBJECT), S_OK);

    job->SetName(kv::Bstr(u"Штукатурка"));
    job->SetVolume(12.5);
    job->SetBrigadesQuantity(3);
    job->SetCritical(1);
    job->SetStartDate(june1);
    EXPECT_EQ(shown(), after) << "after the setters";
    ASSERT_EQ(undo->SaveUndo(recordAfter.Get(), UNDO_BEGIN_OBJECT), S_OK);

    // The setters above have filled the list. Emptying it leaves only what the two loads might
    // report, which must be nothing.
    site->cells.clear();
    ASSERT_EQ(undo->LoadUndo(recordBefore.Get(), 0), S_OK);
    EXPECT_EQ(shown(), before) << "after the undo";
    ASSERT_EQ(undo->LoadUndo(recordAfter.Get(), 0), S_OK);
    EXPECT_EQ(shown(), after) << "after the redo";
    EXPECT_TRUE(site->cells.empty()) << "refreshing the objects is not an edit";

    // An edit through a refreshed object still reaches the line.
    EXPECT_EQ(volume->put_Double(7), S_OK);
    double v = 0;
    job->GetVolume(&v);
    EXPECT_EQ(v, 7);
}

namespace {

// A read's HRESULT and its value as text, for comparing two ways of reading.
struct CellRead {
    HRESULT hr = E_NOTIMPL;
    std::string value;
    bool operator==(const CellRead& o) const { return hr == o.hr && value == o.value; }
};
void PrintTo(const CellRead& r, std::ostream* os) { *os << std::hex << "0x" << r.hr << " " << r.value; }

// Writes out every field, the day of the week included, without checking that they form a date.
// Records such as a delay of {0, 0, 0, 3, 4, ...} can be compared this way too.
std::string TextOf(const SYSTEMTIME& t)
{
    return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay) + " dow " +
           std::to_string(t.wDayOfWeek) + " " + std::to_string(t.wHour) + ":" + std::to_string(t.wMinute) + ":" +
           std::to_string(t.wSecond) + "." + std::to_string(t.wMilliseconds);
}

template <class T>
std::string TextOf(const T& v)
{
    std::ostringstream s;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values.
    s.precision(17);
    s << v;
    return s.str();
}

}  // namespace

// Every read of every cell that the job line answers itself gives what the
// cell's data object gives, value and HRESULT, also where the object's type
// has rules of its own (rounding to its decimals, records that are no date).
TEST_F(RegisteredJobLine, CellValuesReadAsTheCellsDataObjectsDo)
{
    kv::ComPtr<ICellValues> values;
    ASSERT_EQ(job->QueryInterface(IID_ICellValues, values.PutVoid()), S_OK);
    kv::Bstr name(u"Кладка стен");
    ASSERT_EQ(job->SetName(name), S_OK);
    // More digits than the cell keeps, so both ways of reading have to agree on the rounding.
    ASSERT_EQ(job->SetVolume(12.3456789), S_OK);
    ASSERT_EQ(job->SetCost(1000.005), S_OK);
    ASSERT_EQ(job->SetCompletionPer(33.6), S_OK);
    ASSERT_EQ(job->SetCritical(1), S_OK);
    ASSERT_EQ(job->SetBrigadesQuantity(3), S_OK);
    ASSERT_EQ(job->SetGUID(kv::MakeGuid("2F1E7C3A-5B4D-4E6F-8A9B-0C1D2E3F4A5B")), S_OK);
    // The day of the week given here and on the next line is not that of the date: 1 March 2027 is
    // a Monday (1) and 31 March 2027 a Wednesday (3). TextOf prints the field, so both ways of
    // reading must treat it alike.
    ASSERT_EQ(job->SetStartDate(SYSTEMTIME{2027, 3, 0, 1, 8, 30, 0, 0}), S_OK);
    ASSERT_EQ(job->SetFinishDate(SYSTEMTIME{2027, 3, 5, 31, 23, 59, 59, 999}), S_OK);
    ASSERT_EQ(job->SetDelay(SYSTEMTIME{0, 0, 0, 3, 4, 0, 0, 0}), S_OK);  // three days and four hours

    int cellsServed = 0;  // cells with at least one read answered by the line itself
    for (int id = 100; id <= 201; ++id) {
        bool served = false;
        kv::ComPtr<ICell> cell;
        ASSERT_EQ(job->GetCellByID(id, cell.GetAddressOf()), S_OK) << id;
        kv::ComPtr<_IData> data;
        if (FAILED(cell->GetData(data.GetAddressOf())) || !data)
            continue;
        // Compares a direct read with the same read through the data object. E_NOTIMPL means that
        // the line leaves this read to the object, so nothing is compared. Any other result,
        // failures included, must match in HRESULT and in value.
        auto compare = [&](const char* read, CellRead direct, auto throughObject) {
            if (direct.hr == E_NOTIMPL)
                return;
            served = true;
            EXPECT_EQ(direct, throughObject()) << "cell " << id << ", " << read;
        };
        // These start from the same empty values as the variables inside the lambdas. After a
        // failed read the comparison therefore also shows whether one side wrote something and the
        // other did not.
        int i = 0;
        double d = 0;
        SYSTEMTIME t{};
        GUID g{};
        BSTR s = nullptr;
        HRESULT hr = values->ReadCellInt(id, &i);
        compare("int", {hr, TextOf(i)}, [&] {
            int v = 0;
            HRESULT r = data->get_Int(&v);
            return CellRead{r, TextOf(v)};
        });
        hr = values->ReadCellDouble(id, &d);
        compare("double", {hr, TextOf(d)}, [&] {
            double v = 0;
            HRESULT r = data->get_Double(&v);
            return CellRead{r, TextOf(v)};
        });
        hr = values->ReadCellDate(id, &t);
        // For a cell whose object has no IDateTimeData, the failed QueryInterface is the object's
        // answer, and a line that answers itself must return the same HRESULT. The GUID read below
        // works the same way.
        compare("date", {hr, TextOf(t)}, [&] {
            kv::ComPtr<IDateTimeData> date;
            SYSTEMTIME v{};
            HRESULT r = data->QueryInterface(IID_IDateTimeData, date.PutVoid());
            if (SUCCEEDED(r))
                r = date->GetValue(&v);
            return CellRead{r, TextOf(v)};
        });
        hr = values->ReadCellGuid(id, &g);
        compare("guid", {hr, kv::GuidToUtf8(g)}, [&] {
            kv::ComPtr<IGuidData> guid;
            GUID v{};
            HRESULT r = data->QueryInterface(IID_IGuidData, guid.PutVoid());
            if (SUCCEEDED(r))
                r = guid->GetGUID(&v);
            return CellRead{r, kv::GuidToUtf8(v)};
        });
        hr = values->ReadCellString(id, &s);
        // A null BSTR is written as "(null)" to keep it apart from an empty string, which
        // Automation otherwise treats as the same.
        compare("string", {hr, s ? kv::ToUtf8(std::u16string(s, SysStringLen(s))) : "(null)"}, [&] {
            BSTR v = nullptr;
            HRESULT r = data->get_String(&v);
            CellRead out{r, v ? kv::ToUtf8(std::u16string(v, SysStringLen(v))) : "(null)"};
            SysFreeString(v);
            return out;
        });
        // A text seen in place is the one ReadCellString copies; one it leaves to the object is not seen.
        LPCOLESTR seen = nullptr;
        UINT seenLength = 0;
        const HRESULT viewed = values->ViewCellString(id, &seen, &seenLength);
        EXPECT_EQ(viewed, hr == E_NOTIMPL ? E_NOTIMPL : S_OK) << id;
        if (viewed == S_OK && s)
            EXPECT_EQ(std::u16string_view(seen ? seen : u"", seenLength), std::u16string_view(s, SysStringLen(s)))
                << id;
        // Freed only here, because the comparison with the text seen in place still needs it.
        SysFreeString(s);
        cellsServed += served ? 1 : 0;
        // The data object had without a cell object holds what the cell's does.
        kv::ComPtr<_IData> direct;
        ASSERT_EQ(values->ReadCellData(id, direct.GetAddressOf()), S_OK) << id;
        kv::Bstr viaLine, viaCell;
        EXPECT_EQ(direct->get_String(&viaLine), data->get_String(&viaCell)) << id;
        EXPECT_EQ(viaLine.Str(), viaCell.Str()) << id;
    }
    // IDs 100 to 201 make 102 cells, and 102 less the two held objects gives 100. A new cell that
    // the line does not read itself, or a change of the ID range, shows up here.
    EXPECT_EQ(cellsServed, 100) << "every cell but the two held objects is read without an object";
    kv::ComPtr<_IData> none;
    // 99 lies just below the first cell ID. The call must refuse it and leave the pointer null.
    EXPECT_EQ(values->ReadCellData(99, none.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(none.Get(), nullptr);
}
