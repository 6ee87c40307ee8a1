/*
 * Checks that a job line can be written to an undo store and brought back, and which property
 * pages it offers. The undo tests save a line through SaveUndo into a recording driver, change the
 * line or the recorded bytes, and call LoadUndo on the same driver; the undo ID links a line to
 * its record. Record builds byte images of earlier record versions by hand for the loading test.
 * The page tests stand apart from that fixture and swap in a private registry file, because the
 * answer depends on which page classes are registered.
 */
#include "TestSupport.h"

#include "common/testing/RecordingUndo.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <unistd.h>

using namespace brask;
using namespace brask::test;

namespace {

// Gives a test a fresh recording driver and makes the job line class creatable through COM.
// Loading needs the latter when a record names a sub-line that no longer exists and has to be
// created from its class.
class JobLineUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::ComPtr<IClassFactory> factory;
        kv::ClassObjectOf<CJobLine>(IID_IClassFactory, factory.PutVoid());
        // REGCLS_MULTIPLEUSE lets one registration serve repeated creations. The cookie is what
        // TearDown needs to revoke it.
        CoRegisterClassObject(CLSID_QMPlanJobLine, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_Cookie);
        buffer = common::testing::NewRecordingUndo();
        store = buffer;
    }
    void TearDown() override { CoRevokeClassObject(m_Cookie); }

    // Everything a job line holds that an edit can change, as bytes.
    static std::vector<uint8_t> State(CJobLine* line)
    {
        // Starts with the bytes the line saves to a stream and appends further fields directly, so
        // a difference in either part makes two states unequal.
        std::vector<uint8_t> s = Contents(SaveToStream(line).Get());
        auto add = [&s](const void* p, size_t n) {
            auto* b = static_cast<const uint8_t*>(p);
            s.insert(s.end(), b, b + n);
        };
        // A SYSTEMTIME is eight 16-bit words, hence 16 bytes.
        add(&line->m_PerformedFinishDate, 16);
        add(&line->m_SelectingFilterFlag, 4);
        // The size counts UTF-16 units of two bytes each.
        add(line->m_DelayText.data(), line->m_DelayText.size() * 2);
        for (const SIdlePeriod& p : line->Rare().m_IdleTimes)
            add(&p, sizeof p);
        return s;
    }

    DWORD m_Cookie = 0;
    // The driver is its own storage: `store` names its reading side.
    kv::ComPtr<common::testing::RecordingUndo> buffer;
    // Holds a second reference to the same object as buffer, so a record written or altered
    // through buffer is what LoadUndo reads here.
    kv::ComPtr<common::testing::RecordingUndo> store;
};

}  // namespace

TEST_F(JobLineUndo, RestoresEveryValueTheSettersChange)
{
    auto line = NewJobLine();
    line->put_Name(kv::Bstr(u"до"));
    line->put_Duration(kv::Bstr(u"4"));
    // Taken before the save, so the final comparison also shows that saving and loading leave no
    // trace of their own.
    const std::vector<uint8_t> before = State(line.Get());
    ASSERT_EQ(line->SaveUndo(buffer.Get(), UNDO_BEGIN_OBJECT), S_OK);
    // Writing the record also clears the modified mark that the setters may have left.
    EXPECT_FALSE(line->IsModified());

    SYSTEMTIME date{2015, 6, 0, 7, 8, 0, 0, 0};
    // Each entry calls one setter with a value meant to differ from the saved state. A setter for
    // a new undoable value belongs here, and its field in State if the stream does not carry it.
    const std::function<HRESULT()> edits[] = {
        [&] { return line->put_Name(kv::Bstr(u"после")); },
        [&] { return line->put_Volume(3.5); },
        [&] { return line->put_Duration(kv::Bstr(u"9 кд")); },
        [&] { return line->put_Delay(kv::Bstr(u"-1дн")); },
        [&] { return line->SetStartDate(date); },
        [&] { return line->SetStartDateEarly(date); },
        [&] { return line->put_Critical(1); },
        [&] { return line->put_MileStone(2); },
        [&] { return line->put_Guid(kv::Bstr(u"{0F01C127-10CA-4ACF-81BD-24CE899C8DC9}")); },
        [&] { return line->put_Slack(kv::Bstr(u"2 дн")); },
        [&] { return line->put_SlackDays(2); },
        [&] { return line->put_PerformedDuration(kv::Bstr(u"3")); },
        [&] { return line->put_BaseDuration(kv::Bstr(u"5дн")); },
        [&] { return line->put_DurationDeviation(kv::Bstr(u"1дн")); },
        [&] { return line->SetPerformedMinutes(90); },
        [&] { return line->SetUsersCost(12.5); },
        [&] { return line->SetCalendarSettings(kv::Bstr(u"1 смена")); },
        [&] { return line->SetDurationMinute(kv::Bstr(u"600")); },
        [&] { return line->SetPerformedFinishDate(date); },
        [&] { return line->put_SelectingFilterFlag(0x1FF); },
        [&] { return line->put_Description(kv::Bstr(u"текст")); },
        [&] { return line->put_ReportDate(date); },
        [&] { return line->put_BaseLineID(kv::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF")); },
        [&] { return line->put_EfficiencyKoef(0.75); },
        [&] { return line->put_Text3(kv::Bstr(u"3")); },
        [&] { return line->put_AltCode(kv::Bstr(u"A")); },
        [&] { return line->AddIdleTime(date, date, 1); },
        [&] { return line->SetOuterJob(1); },
        [&] { return line->SetOuterJobFilePath(kv::Bstr(u"x.kvt")); },
    };
    for (const auto& edit : edits)
        ASSERT_EQ(edit(), S_OK);
    // Without this check, edits that changed nothing would let the comparison after LoadUndo pass
    // for no reason.
    ASSERT_NE(State(line.Get()), before);

    ASSERT_EQ(line->LoadUndo(store.Get(), 0), S_OK);
    EXPECT_EQ(State(line.Get()), before);
    // The restored line counts as unmodified, although its fields were just rewritten.
    EXPECT_FALSE(line->IsModified());
}

TEST_F(JobLineUndo, OnlyModifiedLinesWriteTheirRecord)
{
    auto line = NewJobLine();
    auto sub = NewJobLine();
    ASSERT_EQ(AppendSubLine(line.Get(), sub.Get()), S_OK);
    // Saving the parent also saves its sub-line, so one call begins two objects and both get a
    // nonzero undo ID.
    ASSERT_EQ(line->SaveUndo(buffer.Get(), UNDO_BEGIN_OBJECT), S_OK);
    int lineID = 0, subID = 0;
    line->GetUndoID(nullptr, &lineID);
    sub->GetUndoID(nullptr, &subID);
    EXPECT_NE(lineID, 0);
    EXPECT_NE(subID, 0);
    EXPECT_EQ(buffer->begun, 2);
    EXPECT_TRUE(buffer->Has(lineID));
    EXPECT_TRUE(buffer->Has(subID));

    // Empties the driver, so that Has below answers for the second save alone. The lines keep the
    // IDs they got from the first.
    buffer->Clear();
    sub->put_Name(kv::Bstr(u"changed"));
    // The modified check is made for each line separately: an unmodified parent skips its own
    // record but still passes the save on to its sub-lines.
    ASSERT_EQ(line->SaveUndo(buffer.Get(), UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT), S_OK);
    EXPECT_FALSE(buffer->Has(lineID)) << "the unmodified line writes nothing";
    EXPECT_TRUE(buffer->Has(subID)) << "its modified sub-line still does";

    auto fresh = NewJobLine();
    int none = -1;
    EXPECT_EQ(fresh->GetUndoID(nullptr, &none), S_OK);
    // A line that was never saved has undo ID 0. Starting from -1 shows that the value was
    // written.
    EXPECT_EQ(none, 0);
    EXPECT_EQ(fresh->GetUndoID(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(fresh->LoadUndo(nullptr, 0), E_POINTER);
}

TEST_F(JobLineUndo, RecreatesARemovedSubLineAndKeysTheIndexAgain)
{
    kv::ComPtr<CRecordingSite> owner;
    kv::CreateObject(owner.ReleaseAndGetAddressOf());
    auto line = NewJobLine();
    // The site is attached before the sub-line is added, so its list of changes covers the removal
    // and the restoring too.
    line->SetSite(owner.Get(), 1);
    auto sub = NewJobLine();
    sub->put_Code(kv::Bstr(u"SUB"));
    ASSERT_EQ(AppendSubLine(line.Get(), sub.Get()), S_OK);
    GUID subID{};
    sub->GetID(&subID);
    ASSERT_EQ(line->SaveUndo(buffer.Get(), UNDO_BEGIN_OBJECT), S_OK);

    ASSERT_EQ(line->RemoveSubLine(subID, nullptr), S_OK);
    // Drops the test's own reference as well, so the sub-line that comes back does not depend on
    // this test keeping it alive.
    sub = nullptr;
    int count = 0;
    line->GetSubLineCount(GUID_NULL, &count, 1);
    ASSERT_EQ(count, 0);

    ASSERT_EQ(line->LoadUndo(store.Get(), 0), S_OK);
    line->GetSubLineCount(GUID_JobLineType, &count, 1);
    EXPECT_EQ(count, 1);
    kv::ComPtr<ILine> back;
    // The search goes by the old GUID, so the restored sub-line must carry it and the line's index
    // must know it again.
    ASSERT_EQ(line->GetSubLine(subID, &back), S_OK) << "found under its restored identity";
    kv::ComPtr<IPlanJobLine> job;
    back->QueryInterface(IID_IPlanJobLine, job.PutVoid());
    kv::Bstr code;
    job->GetCode(&code);
    EXPECT_EQ(code.Utf8(), "SUB");
    EXPECT_TRUE(owner->changes.empty()) << "restoring reports nothing";
    // Ends the link to the site before the locals are released.
    line->SetSite(nullptr, 0);
}

// A record that names a living sub-line and then breaks off is refused, and
// the sub-line stays where it was.
TEST_F(JobLineUndo, ADamagedRecordLosesNoSubLine)
{
    auto line = NewJobLine();
    auto sub = NewJobLine();
    ASSERT_EQ(AppendSubLine(line.Get(), sub.Get()), S_OK);
    GUID subID{};
    sub->GetID(&subID);
    ASSERT_EQ(line->SaveUndo(buffer.Get(), UNDO_BEGIN_OBJECT), S_OK);
    int lineID = 0;
    line->GetUndoID(nullptr, &lineID);
    // The record ends with the sub-line count and one entry (class, undo ID):
    // it now promises a second entry that is not there.
    std::vector<uint8_t>& record = buffer->Record(lineID);
    // Guards the subtraction below against running before the start of the record.
    ASSERT_GT(record.size(), 24u);
    const int32_t two = 2;
    // The tail is 24 bytes: a 4-byte count, a 16-byte class GUID and a 4-byte undo ID. The count
    // changes from 1 to 2 while the bytes for a second entry are absent. The copy avoids writing
    // an int through an address that may not be aligned.
    std::memcpy(record.data() + record.size() - 24, &two, 4);

    // Any failure code will do. What matters is that the sub-line is still counted and still found
    // by its ID afterwards.
    EXPECT_TRUE(FAILED(line->LoadUndo(store.Get(), 0)));
    int count = 0;
    line->GetSubLineCount(GUID_NULL, &count, 1);
    EXPECT_EQ(count, 1);
    kv::ComPtr<ILine> still;
    EXPECT_EQ(line->GetSubLine(subID, &still), S_OK);
}

TEST_F(JobLineUndo, LoadAlwaysReadsWithoutAStoredObjectAnswer)
{
    auto line = NewJobLine();
    ASSERT_EQ(line->SaveUndo(buffer.Get(), UNDO_BEGIN_OBJECT), S_OK);
    // Changes the line after its record was written, so the record still holds the empty name.
    line->put_Name(kv::Bstr(u"x"));
    int id = 0;
    line->GetUndoID(nullptr, &id);
    auto other = NewJobLine();
    // Borrowing the ID makes a different object read the first line's record.
    other->SetUndoID(id);
    ASSERT_EQ(other->LoadUndo(store.Get(), UNDO_LOAD_ALWAYS), S_OK);
    GUID a{}, b{};
    line->GetID(&a);
    other->GetID(&b);
    // The record carries the line's GUID, so loading gives the second object the identity of the
    // first.
    EXPECT_EQ(a, b);
    EXPECT_EQ(other->m_Name, u"");
}

namespace {

// Builds undo records field by field, as older versions wrote them: numbers
// in the machine's layout, texts as the test driver keeps them (inline, with
// a terminating zero).
class Record {
public:
    // Appends the object's raw bytes, so the type of the argument fixes the width of the field:
    // int32_t(1) takes four bytes and uint8_t(1) one. Callers therefore spell out the type. It
    // suits plain values only, since a pointer inside would be stored as an address.
    template <class T>
    Record& Put(const T& v)
    {
        auto* b = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), b, b + sizeof v);
        return *this;
    }
    // Writes no length, only the text and its zero: u"E1" takes 2 * 2 + 2 = 6 bytes.
    Record& Str(std::u16string_view s)
    {
        auto* b = reinterpret_cast<const uint8_t*>(s.data());
        bytes.insert(bytes.end(), b, b + s.size() * 2);
        return Put(char16_t(0));
    }
    // Dates differ only in the day, so a date read from the wrong place shows up as a wrong day.
    Record& Day(WORD day) { return Put(SYSTEMTIME{2001, 2, 0, day, 0, 0, 0, 0}); }
    // From the version to the ID cell, as every version has them.
    Record& Head(uint8_t version)
    {
        Put(version).Put(kv::MakeGuid("11111111-2222-3333-4444-555555555555"));
        Str(u"1.1").Str(u"E1").Str(u"Кладка").Put(12.5).Str(u"м3").Day(4).Str(u"4дн");
        for (WORD d = 1; d <= 6; ++d)
            Day(d);
        Put(uint8_t(1)).Put(uint8_t(0));
        for (int i = 0; i < 5; ++i)
            Put(100.0 + i);
        Put(int32_t(3)).Put(int32_t(2)).Put(1.5).Put(2.5).Put(3.5);
        return Put(GUID_NULL);
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST_F(JobLineUndo, OlderRecordsLoadAsTheirFieldsAllow)
{
    Record v1;
    // In version 1 the idle-period count follows the head directly: one period from day 7 to day 8
    // of type 5. The closing 0 is the number of sub-lines.
    v1.Head(1).Put(int32_t(1)).Day(7).Day(8).Put(int32_t(5)).Put(int32_t(0));
    Record v9;
    // Here the number after the head is the calculation type 4, where version 1 has its
    // idle-period count. Only the version byte tells the two layouts apart.
    v9.Head(9).Put(int32_t(4)).Day(9).Put(int32_t(JS_LATER)).Put(int32_t(1)).Day(10).Put(int32_t(CT_TOO_EARLY));
    v9.Str(u"коммент").Put(int32_t(5)).Put(int32_t(6)).Str(u"5 дн").Str(u"6 дн").Put(int32_t(0)).Put(int32_t(0));
    struct Case {
        const char* what;
        // A reference, so both records have to outlive the table.
        const Record& record;
        int calcType, side, conflict, visible, idleCount;
        const char16_t* comment;
    } cases[] = {
        {"v1", v1, 1, JS_EARLY, CT_NONE, 1, 1, u""},
        {"v9", v9, 4, JS_LATER, CT_TOO_EARLY, 0, 0, u"коммент"},
    };
    for (const Case& c : cases) {
        // 42 is an arbitrary ID. It only has to match the one set on the line below.
        buffer->Record(42) = c.record.bytes;
        auto line = NewJobLine();
        line->SetUndoID(42);
        // What an older record does not carry stays as it was: unlike the
        // stream, undo neither resets the outer-job link nor shows the
        // delay's text again.
        line->SetOuterJob(1);
        line->m_DelayText = u"прежний";
        line->m_CalendarSettings = u"смена";
        ASSERT_EQ(line->LoadUndo(store.Get(), 0), S_OK) << c.what;
        EXPECT_EQ(line->m_Name, u"Кладка") << c.what;
        EXPECT_EQ(line->m_MachinesQuantity, 2) << c.what;
        EXPECT_EQ(line->m_Labour, 1.5) << c.what;
        EXPECT_EQ(line->m_DurationCalcType, c.calcType) << c.what;
        EXPECT_EQ(line->m_Side, c.side) << c.what;
        EXPECT_EQ(line->m_ConflictType, c.conflict) << c.what;
        EXPECT_EQ(line->m_Visible, c.visible) << c.what;
        EXPECT_EQ(line->m_Comment, c.comment) << c.what;
        // Has to stop the test on a mismatch, because the next check reads element 0.
        ASSERT_EQ(int(line->Rare().m_IdleTimes.size()), c.idleCount) << c.what;
        if (c.idleCount)
            EXPECT_EQ(line->Rare().m_IdleTimes[0].type, 5) << c.what;
        EXPECT_EQ(line->Rare().m_lOuterJob, 1) << c.what;
        EXPECT_EQ(line->m_DelayText, u"прежний") << c.what;
        EXPECT_EQ(line->m_CalendarSettings, u"смена") << c.what;
    }

    // Damaged idle-period counts are refused.
    for (int32_t count : {-1, 0x100001}) {
        Record bad;
        bad.Head(1).Put(count);
        buffer->Record(42) = bad.bytes;
        auto line = NewJobLine();
        line->SetUndoID(42);
        EXPECT_EQ(line->LoadUndo(store.Get(), 0), E_FAIL) << count;
    }
}

namespace {

// Points the process at a registry file of the test's own for its lifetime.
class OwnRegistry {
public:
    explicit OwnRegistry(const char* name)
        : m_File(std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".reg")),
          m_Previous(kv::RegistryFile())
    {
        // Removes a file left by an earlier run that had the same process ID, so the test starts
        // from an empty registry.
        std::filesystem::remove(m_File);
        kv::RegistrySetFile(m_File.string());
    }
    ~OwnRegistry()
    {
        // Switches back first, so the file is no longer the registry in use when it is deleted.
        kv::RegistrySetFile(m_Previous);
        std::filesystem::remove(m_File);
        std::filesystem::remove(m_File.string() + ".lock");  // the registry's lock beside its file
    }

private:
    std::filesystem::path m_File;
    std::string m_Previous;
};

}  // namespace

TEST(JobLinePages, UnregisteredPagesAreLeftOut)
{
    OwnRegistry registry("brask_no_pages_");
    auto line = NewJobLine();
    // Has to start zeroed, because GetPages frees the array it finds here before it fills in a new
    // one.
    CAUUID pages{};
    EXPECT_EQ(line->GetPages(nullptr), E_INVALIDARG);
    // Finding no page is still a success, answered with an empty array and a null pointer.
    EXPECT_EQ(line->GetPages(&pages), S_OK);
    EXPECT_EQ(pages.cElems, 0u) << "no page class is registered";
    EXPECT_EQ(pages.pElems, nullptr);
}

TEST(JobLinePages, RegisteredPagesComeInListOrder)
{
    // A registry of this test's own with the two pages of the planning objects.
    OwnRegistry registry("brask_pages_");
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"KVT.PlanObj.JobLineJobLenPropPage\\CLSID", u"",
                                   u"{3B11C00A-55A7-4ADB-A784-0D9C9E56E14F}"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"KVT.PlanObj.JobLineResLineLinkPropPage\\CLSID", u"",
                                   u"{9FE5C73A-3339-4E23-AA22-405956882BB7}"));
    auto line = NewJobLine();
    CAUUID pages{};
    EXPECT_EQ(line->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u) << "the host's calendar page is not registered here";
    EXPECT_EQ(pages.pElems[0], kv::MakeGuid("3B11C00A-55A7-4ADB-A784-0D9C9E56E14F"));
    EXPECT_EQ(pages.pElems[1], kv::MakeGuid("9FE5C73A-3339-4E23-AA22-405956882BB7"));

    // Registered last but expected first: the order comes from the line's own list of pages, not
    // from the order of registration.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"KVT.PlanObj.CalendarSettingsDataPropPage\\CLSID", u"",
                                   u"{00000000-0000-0000-0000-0000000000C1}"));
    // Passes the filled structure again, so the two-element array must not be freed here as well.
    EXPECT_EQ(line->GetPages(&pages), S_OK) << "the array of an earlier call is freed first";
    ASSERT_EQ(pages.cElems, 3u);
    EXPECT_EQ(pages.pElems[0], kv::MakeGuid("00000000-0000-0000-0000-0000000000C1"));
    EXPECT_EQ(pages.pElems[2], kv::MakeGuid("9FE5C73A-3339-4E23-AA22-405956882BB7"));
    // The array of the last call belongs to the caller.
    CoTaskMemFree(pages.pElems);
}
