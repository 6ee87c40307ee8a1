// Reading Vessora estimate documents: the form tree, masters with their
// section names and price level, the line data of both framings, and the
// failures that stop the conversion with their messages.
#include "DataCache.h"
#include "VsoDocumentReader.h"
#include "VsoMessages.h"

#include "VsoDocumentWriter.h"

#include <gtest/gtest.h>

namespace pellix::test {
namespace {

// Line data: the count, then the records that `write` adds.
template <class Write>
std::vector<uint8_t> LineData(uint32_t count, Write&& write)
{
    VsoRecordWriter w;
    // The count is written as given and not derived from the records, so a test can state 4 and
    // write only one.
    w.out.I32(int32_t(count));
    write(w);
    return w.Bytes();
}

// The sample document in a temporary file, with the storages the tests
// change held open.
struct Fixture {
    // These are opened exclusively for editing. ReadFailure must release the child storages before
    // the reader can open them itself, while the root stays open and is passed to it.
    kv::ComPtr<IStorage> root;
    kv::ComPtr<IStorage> form2;
    kv::ComPtr<IStorage> master5;
    kv::ComPtr<IStorage> master6;
};

kv::ComPtr<IStorage> OpenForEdit(IStorage* parent, const char16_t* name)
{
    kv::ComPtr<IStorage> s;
    // EXPECT does not stop the test, so a storage that cannot be opened comes back as a null
    // pointer after the failure is recorded.
    EXPECT_EQ(parent->OpenStorage(name, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &s), S_OK);
    return s;
}

Fixture MakeDocument(uint32_t version = 0x03020000)
{
    Fixture f;
    // Without a name the storage layer picks a temporary file, and STGM_DELETEONRELEASE removes it
    // once the root is released.
    EXPECT_EQ(StgCreateDocfile(nullptr, kCreateMode | STGM_DELETEONRELEASE, 0, &f.root), S_OK);
    WriteSampleDocument(f.root, version);
    auto form1 = OpenForEdit(f.root, u"Form 1");
    f.form2 = OpenForEdit(form1, u"Form 2");
    f.master5 = OpenForEdit(f.form2, u"Expenses23 5");
    f.master6 = OpenForEdit(f.form2, u"ExpensesTSN2001 6");
    return f;
}

// Reads the fixture after its child storages are let go; the message of a
// failure, or nothing.
std::optional<std::u16string> ReadFailure(Fixture& f, VsoDocument* out = nullptr)
{
    // Changes made through these pointers must be complete by now; afterwards they are null and
    // the fixture can no longer be edited through them.
    f.form2 = nullptr, f.master5 = nullptr, f.master6 = nullptr;
    try {
        VsoDocument doc = CVsoDocumentReader().Read(f.root);
        // Filled only on success, so after a failure the caller's document keeps its earlier
        // content.
        if (out)
            *out = std::move(doc);
        return std::nullopt;
    } catch (const VsoConversionError& e) {
        // Only VsoConversionError counts as an expected failure; other exceptions pass through and
        // fail the test.
        return e.Message();
    }
}

TEST(VsoDocumentReader, TheFirstRootFormAndItsSubtreeAreReadWithTheirMasters)
{
    Fixture f = MakeDocument();
    VsoDocument doc;
    ASSERT_EQ(ReadFailure(f, &doc), std::nullopt);
    EXPECT_EQ(doc.version, 0x03020000u);
    ASSERT_EQ(doc.forms.size(), 2u);  // form 3 has no storage, form 9 is a second root
    EXPECT_EQ(doc.forms[0].id, 1);
    EXPECT_EQ(doc.forms[0].parentId, -1);
    EXPECT_EQ(doc.forms[0].type, u"FormSvod");
    EXPECT_EQ(doc.forms[0].name, u"Форма");
    EXPECT_TRUE(doc.forms[0].masters.empty());
    const VsoForm& form = doc.forms[1];
    EXPECT_EQ(form.id, 2);
    EXPECT_EQ(form.parentId, 1);
    EXPECT_EQ(form.type, u"Form4");
    // The list names masters 5, 7 and 6 in that order. Master 7 has the unknown type and is passed
    // over, so 6 moves up to index 1.
    ASSERT_EQ(form.masters.size(), 2u);  // the master of an unknown type has none

    const VsoMaster& blocks = form.masters[0];
    EXPECT_EQ(blocks.id, 5);
    // Settings(3, 2024, 1) gives March 2024 and section index 1, the second of the two names;
    // master 6 has index 0 and so gets the first.
    EXPECT_EQ(blocks.name, u"Фундаменты");
    EXPECT_EQ(blocks.priceMonth, 3);
    EXPECT_EQ(blocks.priceYear, 2024);
    ASSERT_TRUE(blocks.expenses.has_value());
    // SampleLineData states three records, but the middle one holds only the number 1 and a zero
    // and yields no expense, which leaves two.
    ASSERT_EQ(blocks.expenses->size(), 2u);
    EXPECT_EQ((*blocks.expenses)[0].code, u"ФЕР06-01-001");
    EXPECT_EQ((*blocks.expenses)[1].quantity, 3);
    EXPECT_EQ((*blocks.expenses)[1].labour[0].first, 0);  // a version-1 record

    const VsoMaster& packed = form.masters[1];
    EXPECT_EQ(packed.id, 6);
    EXPECT_EQ(packed.name, u"Земляные работы");
    EXPECT_EQ(packed.priceYear, 2001);
    ASSERT_TRUE(packed.expenses.has_value());
    ASSERT_EQ(packed.expenses->size(), 2u);
    EXPECT_EQ((*packed.expenses)[0].materials[0].name, u"Бетон");
}

TEST(VsoDocumentReader, TheVersionMustBeThreeTwoOrLater)
{
    struct Case {
        uint32_t version;
        bool accepted;
    };
    // The cases sit on either side of the limit. 0xFFFFFFFF also shows that the comparison is
    // unsigned, as it would be -1 and too old when signed.
    for (const Case c : {Case{0x0301FFFF, false}, Case{0x03020000, true}, Case{0xFFFFFFFF, true}}) {
        SCOPED_TRACE(c.version);
        Fixture f = MakeDocument(c.version);
        const auto failure = ReadFailure(f);
        EXPECT_EQ(failure.has_value(), !c.accepted);
        if (failure) {
            EXPECT_EQ(*failure, kMsgVersionTooOld);
        }
    }
}

TEST(VsoDocumentReader, FailuresStopWithTheirMessage)
{
    struct Case {
        const char* what;
        std::function<void(Fixture&)> damage;
        std::u16string message;
    };
    // The codes are standard HRESULTs: 80030002 is STG_E_FILENOTFOUND, 8003001E is
    // STG_E_READFAULT, 80030109 is STG_E_DOCFILECORRUPT and 80004005 is E_FAIL. Most messages open
    // with the step that failed, so a change to the order of reading can change the expected text.
    const Case cases[] = {
        {"a master without its storage",
         [](Fixture& f) {
             // The fixture holds this storage open exclusively, so it is released before its
             // parent destroys it.
             f.master5 = nullptr;
             // A failing ASSERT returns from the lambda only; the loop below still goes on to read
             // the document.
             ASSERT_EQ(f.form2->DestroyElement(u"Expenses23 5"), S_OK);
         },
         u"ProcessMaster: Ошибка (80030002) открытия хранилища Expenses23 5."},
        {"no VERSION", [](Fixture& f) { f.root->DestroyElement(u"VERSION"); },
         u"Ошибка (80030002) открытия потока 'VERSION'."},
        {"VERSION cut short", [](Fixture& f) { WriteStream(f.root, u"VERSION", {0, 0}); },
         u"Ошибка (8003001E) чтения потока 'VERSION'."},
        {"a form count of -1", [](Fixture& f) {
             // Four zero bytes come first, then the count in little-endian order, here FF FF FF FF
             // for -1.
             WriteStream(f.root, u"FormManagerData", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
         }, u"ProcessDocument: Ошибка (80030109) чтения потока 'FormManagerData'."},
        {"a form count of 2^31 - 1", [](Fixture& f) {
             // The largest positive count passes a check for negative values, so the reader has to
             // refuse it by another rule, again as a damaged stream.
             WriteStream(f.root, u"FormManagerData", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
         }, u"ProcessDocument: Ошибка (80030109) чтения потока 'FormManagerData'."},
        {"a master list cut short", [](Fixture& f) {
             auto list = MasterList({{kExpenses23, 5}});
             // One entry makes 4 + 16 + 4 = 24 bytes; with 22 left, the count and the GUID are
             // whole and the master's ID breaks off halfway.
             list.resize(list.size() - 2);
             WriteStream(f.form2, u"MasterList2", list);
         }, u"ProcessForm: Ошибка (80030109) чтения потока 'MasterList2'."},
        {"a section name longer than its stream", [](Fixture& f) {
             // One name is announced with a length of 0x40000000, and not a single byte follows
             // it.
             WriteStream(f.form2, u"SectionNames", {1, 0, 0, 0, 0, 0, 0, 0x40});
         }, u"ProcessForm: Ошибка (80030109) чтения потока 'SectionNames'."},
        {"no Lines", [](Fixture& f) { f.master5->DestroyElement(u"Lines"); },
         u"ProcessMasterLS: Ошибка (80030002) открытия потока 'Lines'."},
        {"Settings cut short", [](Fixture& f) { WriteStream(f.master5, u"Settings", {0, 0, 0, 0, 1}); },
         u"ProcessMasterLS: Ошибка (8003001E) чтения потока 'Settings'."},
        {"a damaged cache", [](Fixture& f) { WriteStream(f.master5, u"Cache", {1, 0xFF, 0xFF, 0xFF, 0xFF}); },
         u"ProcessLinesLS: Ошибка (80030109) загрузки объекта ."},
        {"an unknown cell type", [](Fixture& f) {
             WriteStream(f.master6, u"Lines", PackedLines(LineData(1, [](VsoRecordWriter& w) {
                 w.CurrentRecord(1, [](VsoRecordWriter& w) { w.out.U8(0); }, {kUnknownCell});
             })));
         }, u"Ошибка: Обнаружена ячейка с неизвестным типом."},
        {"line data with more records than they hold", [](Fixture& f) {
             // The count says 4, but only one record of 6 bytes follows, so reading the second one
             // runs past the end.
             WriteStream(f.master6, u"Lines", PackedLines(LineData(4, [](VsoRecordWriter& w) {
                 w.out.I32(1), w.out.U16(0);
             })));
         }, u"ProcessLine: Ошибка (8003001E) чтения потока 'Lines'."},
        {"a record count of -1", [](Fixture& f) {
             // The four bytes are packed correctly, so unpacking succeeds and the failure comes
             // from the count inside the line data.
             WriteStream(f.master6, u"Lines", PackedLines({0xFF, 0xFF, 0xFF, 0xFF}));
         }, u"ProcessLines: Ошибка (80030109) чтения потока 'Lines'."},
        {"block-framed line data cut short", [](Fixture& f) {
             // Cutting the block framing is an error that stops the conversion, unlike the wrong
             // lengths of the packed framing, which only cost the master its expenses.
             auto lines = BlockFramedLines(SampleLineData(true));
             lines.resize(lines.size() / 2);
             WriteStream(f.master5, u"Lines", lines);
         }, u"ProcessLines: Ошибка (80004005) чтения потока 'Lines'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh document, so no damage carries over into the next.
        Fixture f = MakeDocument();
        c.damage(f);
        EXPECT_EQ(ReadFailure(f), c.message);
    }
}

TEST(VsoDocumentReader, PackedLineDataThatCannotBeHadLeaveTheMasterWithoutExpenses)
{
    const auto data = SampleLineData(false);
    struct Case {
        const char* what;
        std::vector<uint8_t> lines;
    };
    // Overwrites the first two fields and keeps the packed bytes: U in bytes 0 to 3 and P in bytes
    // 4 to 7. A U of -5 becomes FB FF FF FF. The negative values avoid -1, since BlockFramedLines
    // opens with -1, -1.
    auto withLengths = [&](int32_t unpacked, int32_t packed) {
        auto lines = PackedLines(data);
        const auto u = Le32(uint32_t(unpacked)), p = Le32(uint32_t(packed));
        std::copy(u.begin(), u.end(), lines.begin());
        std::copy(p.begin(), p.end(), lines.begin() + 4);
        return lines;
    };
    const Case cases[] = {
        {"stated one byte longer than it unpacks", PackedLines(data, int32_t(data.size() + 1))},
        {"stated one byte shorter", PackedLines(data, int32_t(data.size() - 1))},
        {"a negative unpacked length", withLengths(-5, 100)},
        {"an unpacked length beyond any line data", withLengths(0x7FFFFFFF, 100)},
        {"a packed length beyond the stream", withLengths(int32_t(data.size()), 0x7FFFFFF0)},
        {"a negative packed length", withLengths(int32_t(data.size()), -2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f = MakeDocument();
        WriteStream(f.master6, u"Lines", c.lines);
        VsoDocument doc;
        // The read must succeed despite the damage; a message here would mean that one bad master
        // stops the whole document.
        ASSERT_EQ(ReadFailure(f, &doc), std::nullopt);
        ASSERT_EQ(doc.forms.size(), 2u);
        ASSERT_EQ(doc.forms[1].masters.size(), 2u);
        EXPECT_TRUE(doc.forms[1].masters[0].expenses.has_value());
        // Expenses without a value differ from an empty list: they say that the line data could
        // not be had. Master 5, checked just above, keeps its own.
        EXPECT_FALSE(doc.forms[1].masters[1].expenses.has_value());
    }
}

TEST(VsoDocumentReader, FormsOfUnknownTypesAndSectionsOutsideTheListStayEmpty)
{
    Fixture f = MakeDocument();
    // The root's type is in no table, yet its child form 2 must still be found below it.
    WriteStream(f.root, u"FormManagerData",
                FormManagerData({{1, -1, kv::MakeGuid("00000000-0000-0000-0000-0000000000AA")}, {2, 1, kForm4}}));
    f.form2->DestroyElement(u"SectionNames");
    WriteStream(f.master5, u"Settings", Settings(1, 2020, 1));  // beyond the single "<Нет раздела>"
    VsoDocument doc;
    ASSERT_EQ(ReadFailure(f, &doc), std::nullopt);
    ASSERT_EQ(doc.forms.size(), 2u);
    EXPECT_EQ(doc.forms[0].type, u"");
    EXPECT_EQ(doc.forms[0].name, u"");
    // Without the SectionNames stream the list holds just "<Нет раздела>" at index 0. Index 1 of
    // master 5 is outside it and gives no name, while index 0 of master 6 gives that entry.
    EXPECT_EQ(doc.forms[1].masters[0].name, std::nullopt);
    EXPECT_EQ(doc.forms[1].masters[1].name, u"<Нет раздела>");
}

TEST(VsoDocumentReader, FormRecordsThatNameThemselvesDoNotLoop)
{
    Fixture f = MakeDocument();
    // The second and fourth records are their own parents and repeat an ID already in the tree. A
    // walk that took them as children of 1 and 2 would open the same forms again without end.
    WriteStream(f.root, u"FormManagerData",
                FormManagerData({{1, -1, kFormSvod}, {1, 1, kFormSvod}, {2, 1, kForm4}, {2, 2, kForm4}}));
    VsoDocument doc;
    ASSERT_EQ(ReadFailure(f, &doc), std::nullopt);
    // Each ID appears once in the result, so the repeated records add no second copy.
    ASSERT_EQ(doc.forms.size(), 2u);
    EXPECT_EQ(doc.forms[1].id, 2);
}

TEST(VsoDocumentReader, MessagesAreCutToTheirLengthAndFilledIn)
{
    EXPECT_EQ(FailureText(kMsgSave, E_FAIL, u"/tmp/смета.xml"), u"Ошибка (80004005) сохранения файла /tmp/смета.xml.");
    const std::u16string longName(1000, u'я');
    const auto text = FailureText(kMsgMasterStorageOpen, STG_E_FILENOTFOUND, longName);
    // The name alone has 1000 characters, so the filled-in text must be cut to exactly the limit.
    EXPECT_EQ(text.size(), kMaxMessageLength);
    // The 49 characters end in the middle of a word of the template; the cut takes from the end,
    // so the failing step and its code survive.
    EXPECT_EQ(text.substr(0, 49), u"ProcessMaster: Ошибка (80030002) открытия хранили");
}

}  // namespace
}  // namespace pellix::test
