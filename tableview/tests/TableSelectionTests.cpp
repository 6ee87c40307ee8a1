// The selection's rules as one table of starting steps, a call and the
// selection and notifications that follow; what it reports as selected; its
// record and undo record, also damaged ones.
#include <gtest/gtest.h>

#include "TableSelection.h"
#include "common/ByteIO.h"
#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"

#include <string>
#include <vector>

namespace tavrin::test {
namespace {

// Notifications as text: "+" selected, "-" deselected, "*" current.
class CSelectionLog : public ITblSelSite {
public:
    // No interface is handed out: a caller gets a null pointer and E_NOINTERFACE, and what the
    // selection has to say arrives through OnSelChange.
    HRESULT QueryInterface(REFIID, void** out) noexcept override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant, so a Release never frees the object. It lives on the test's stack and
    // its scope decides its lifetime.
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT OnSelChange(int master, int line, int cell, BOOL selected, BOOL current) noexcept override
    {
        log.push_back(std::string(selected ? "+" : "-") + std::to_string(master) + "." + std::to_string(line) + "." +
                      std::to_string(cell) + (current ? "*" : ""));
        return S_OK;
    }
    // Entries stay in the order of the calls, and the comparison with a case's list checks that
    // order as well.
    std::vector<std::string> log;
};

// Select stands for a plain click, which replaces the selection, and Toggle for a click with Ctrl,
// which adds to it or takes away.
enum class SelOp { Select, Toggle };
struct SelStep {
    SelOp op;
    SSelItem item;
};

// An item names a cell, a line or a master by how far it is filled in: -1 stands in the levels
// below the one meant. A line is {1, 10, -1}, a master {1, -1, -1}.
constexpr SSelItem SelCell(int m, int l, int c) { return SSelItem{m, l, c}; }
constexpr SSelItem SelLine(int m, int l) { return SSelItem{m, l, -1}; }
constexpr SSelItem SelMaster(int m) { return SSelItem{m, -1, -1}; }

std::string SelText(const SSelItem& i)
{
    return std::to_string(i.master) + "." + std::to_string(i.line) + "." + std::to_string(i.cell);
}
std::vector<std::string> SelTexts(const std::vector<SSelItem>& items)
{
    std::vector<std::string> out;
    for (const SSelItem& i : items)
        out.push_back(SelText(i));
    return out;
}

// The steps in before only build the starting state. The fields after call describe the selection
// once that one call has run, and what it alone reported.
struct SelectionCase {
    const char* name;
    std::vector<SelStep> before;
    SelStep call;
    SelKind kind;
    SSelItem current;
    std::vector<std::string> items;
    std::vector<std::string> notified;
    bool modified;
};

TEST(TableSelection, RulesOfClickAndCtrlClick)
{
    const SSelItem c1 = SelCell(1, 10, 100), c2 = SelCell(1, 10, 101);
    const SelectionCase cases[] = {
        {"the same cell twice", {{SelOp::Select, c1}}, {SelOp::Select, c1}, SK_CELL, c1, {"1.10.100"}, {}, false},
        {"a line while a cell is selected",
         {{SelOp::Select, c1}},
         {SelOp::Select, SelLine(1, 11)},
         SK_LINE,
         c1,
         {"1.11.-1"},
         {"-1.10.100*", "+1.11.-1"},
         true},
        {"Ctrl on that line brings the cell back",
         {{SelOp::Select, c1}, {SelOp::Select, SelLine(1, 11)}},
         {SelOp::Toggle, SelLine(1, 11)},
         SK_CELL,
         c1,
         {"1.10.100"},
         {"-1.11.-1", "+1.10.100*"},
         true},
        {"Ctrl on a second cell",
         {{SelOp::Select, c1}},
         {SelOp::Toggle, c2},
         SK_CELLS,
         c2,
         {"1.10.100", "1.10.101"},
         {"-1.10.100*", "+1.10.100", "+1.10.101"},
         true},
        {"Ctrl on it again",
         {{SelOp::Select, c1}, {SelOp::Toggle, c2}},
         {SelOp::Toggle, c2},
         SK_CELL,
         c1,
         {"1.10.100"},
         {"-1.10.101", "-1.10.100", "+1.10.100*"},
         true},
        {"Ctrl on the current cell alone", {{SelOp::Select, c1}}, {SelOp::Toggle, c1}, SK_CELL, c1, {"1.10.100"}, {}, false},
        // Lines 256 and 1 in raw little-endian bytes: 00 01 .. before 01 00 ..
        {"Ctrl on a line while cells of two lines are selected",
         {{SelOp::Select, SelCell(1, 1, 100)}, {SelOp::Toggle, SelCell(1, 256, 100)}},
         {SelOp::Toggle, SelLine(1, 12)},
         SK_LINES,
         SelCell(1, 256, 100),
         {"1.256.-1", "1.1.-1", "1.12.-1"},
         {"-1.1.100", "-1.256.100", "+1.256.-1", "+1.1.-1", "+1.12.-1"},
         true},
        {"Ctrl on the line of one of the cells",
         {{SelOp::Select, SelCell(1, 10, 100)}, {SelOp::Toggle, SelCell(1, 11, 100)}},
         {SelOp::Toggle, SelLine(1, 11)},
         SK_LINES,
         SelCell(1, 11, 100),
         {"1.10.-1", "1.11.-1"},
         {"-1.10.100", "-1.11.100", "+1.10.-1", "+1.11.-1"},
         true},
        {"Ctrl on the line of all the cells",
         {{SelOp::Select, c1}, {SelOp::Toggle, c2}},
         {SelOp::Toggle, SelLine(1, 10)},
         SK_LINE,
         c2,
         {"1.10.-1"},
         {"-1.10.100", "-1.10.101", "+1.10.-1"},
         true},
        {"Ctrl on a master while cells are selected",
         {{SelOp::Select, c1}, {SelOp::Toggle, SelCell(2, 11, 100)}},
         {SelOp::Toggle, SelMaster(2)},
         SK_MASTER,
         SelCell(2, 11, 100),
         {"2.-1.-1"},
         {"-1.10.100", "-2.11.100", "+2.-1.-1"},
         true},
        {"Ctrl with everything selected", {{SelOp::Select, kAllSelItem}}, {SelOp::Toggle, c1}, SK_ALL, kNoSelItem,
         {"-2.-2.-2"}, {}, false},
        {"Ctrl on the master of the cell",
         {{SelOp::Select, c1}},
         {SelOp::Toggle, SelMaster(1)},
         SK_MASTER,
         c1,
         {"1.-1.-1"},
         {"-1.10.100*", "+1.-1.-1"},
         true},
        {"Ctrl on another master than the cell's",
         {{SelOp::Select, c1}},
         {SelOp::Toggle, SelMaster(2)},
         SK_MASTERS,
         c1,
         {"1.-1.-1", "2.-1.-1"},
         {"-1.10.100*", "+1.-1.-1", "+2.-1.-1"},
         true},
        {"Ctrl on a cell of a second line",
         {{SelOp::Select, SelLine(1, 10)}},
         {SelOp::Toggle, SelCell(1, 11, 100)},
         SK_LINES,
         kNoSelItem,
         {"1.10.-1", "1.11.-1"},
         {"+1.11.-1"},
         true},
        {"Ctrl takes one of two lines away",
         {{SelOp::Select, SelLine(1, 10)}, {SelOp::Toggle, SelLine(1, 11)}},
         {SelOp::Toggle, SelCell(1, 11, 100)},
         SK_LINE,
         kNoSelItem,
         {"1.10.-1"},
         {"-1.11.-1"},
         true},
        {"Ctrl on the only master without a current cell",
         {{SelOp::Select, SelMaster(1)}},
         {SelOp::Toggle, SelMaster(1)},
         SK_NONE,
         kNoSelItem,
         {"-1.-1.-1"},
         {"-1.-1.-1"},
         true},
        {"Ctrl on a line of a second master",
         {{SelOp::Select, SelMaster(1)}},
         {SelOp::Toggle, SelLine(2, 10)},
         SK_MASTERS,
         kNoSelItem,
         {"1.-1.-1", "2.-1.-1"},
         {"+2.-1.-1"},
         true},
        {"Ctrl on a cell of one of two masters",
         {{SelOp::Select, SelMaster(1)}, {SelOp::Toggle, SelMaster(2)}},
         {SelOp::Toggle, SelCell(2, 10, 100)},
         SK_MASTER,
         kNoSelItem,
         {"1.-1.-1"},
         {"-2.-1.-1"},
         true},
        {"Ctrl on everything while lines are selected",
         {{SelOp::Select, SelLine(1, 10)}, {SelOp::Toggle, SelLine(1, 11)}},
         {SelOp::Toggle, kAllSelItem},
         SK_ALL,
         kNoSelItem,
         {"-2.-2.-2"},
         {"-1.10.-1", "-1.11.-1", "+-2.-2.-2"},
         true},
        {"Ctrl with nothing selected selects",
         {},
         {SelOp::Toggle, c1},
         SK_CELL,
         c1,
         {"1.10.100"},
         {"+1.10.100*"},
         true},
        {"Ctrl on a none item changes nothing", {{SelOp::Select, c1}}, {SelOp::Toggle, SelCell(-1, 10, 100)}, SK_CELL, c1,
         {"1.10.100"}, {}, false},
        {"a none item clears",
         {{SelOp::Select, c1}, {SelOp::Toggle, c2}},
         {SelOp::Select, kNoSelItem},
         SK_NONE,
         kNoSelItem,
         {"-1.-1.-1"},
         {"-1.10.100", "-1.10.101"},
         true},
        {"the same line twice", {{SelOp::Select, SelLine(1, 10)}}, {SelOp::Select, SelLine(1, 10)}, SK_LINE, kNoSelItem,
         {"1.10.-1"}, {}, false},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the selection, so it is destroyed after it and the site pointer stays
        // valid for the selection's whole life.
        CSelectionLog site;
        CTableSelection selection;
        selection.SetSite(&site);
        for (const SelStep& s : c.before)
            s.op == SelOp::Select ? selection.Select(s.item) : selection.Toggle(s.item);
        // Notifications and the modified flag left by the starting steps are dropped here,
        // otherwise they would be counted as effects of the call under test.
        site.log.clear();
        selection.SetModified(false);
        const SSelItem item = c.call.item;
        c.call.op == SelOp::Select ? selection.Select(item) : selection.Toggle(item);
        // EXPECT rather than ASSERT, so a wrong kind does not hide what the other four comparisons
        // would show for the same row.
        EXPECT_EQ(selection.Kind(), c.kind);
        EXPECT_EQ(SelText(selection.Current()), SelText(c.current));
        EXPECT_EQ(SelTexts(selection.Items()), c.items);
        // In the table an empty list goes with modified == false and a filled one with true: a
        // call that reports nothing must not mark the selection as changed either.
        EXPECT_EQ(site.log, c.notified);
        EXPECT_EQ(selection.IsModified(), c.modified);
    }
}

TEST(TableSelection, IsSelectedComparesAtTheSelectionsGranularity)
{
    struct Case {
        const char* name;
        std::vector<SelStep> before;
        SSelItem asked;
        bool selected;
    } cases[] = {
        {"nothing selected", {}, SelCell(1, 10, 100), false},
        {"the selected cell", {{SelOp::Select, SelCell(1, 10, 100)}}, SelCell(1, 10, 100), true},
        {"a line item while cells are selected", {{SelOp::Select, SelCell(1, 10, 100)}}, SelLine(1, 10), false},
        {"a cell of a selected line", {{SelOp::Select, SelLine(1, 10)}}, SelCell(1, 10, 5), true},
        {"a margin item of a selected line", {{SelOp::Select, SelLine(1, 10)}}, SelLine(1, 10), true},
        {"a cell of another line", {{SelOp::Select, SelLine(1, 10)}}, SelCell(1, 11, 5), false},
        {"a line of a selected master", {{SelOp::Select, SelMaster(1)}}, SelLine(1, 7), true},
        {"a master item while lines are selected", {{SelOp::Select, SelLine(1, 10)}}, SelMaster(1), false},
        {"anything with everything selected", {{SelOp::Select, kAllSelItem}}, kNoSelItem, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No site is attached here, so Select and Toggle also have to work without anyone to
        // notify.
        CTableSelection selection;
        for (const SelStep& s : c.before)
            s.op == SelOp::Select ? selection.Select(s.item) : selection.Toggle(s.item);
        EXPECT_EQ(selection.IsSelected(c.asked), c.selected);
    }
}

// A record: kind, current cell, count, then the items as given.
std::vector<uint8_t> SelectionRecord(int32_t kind, SSelItem current, int32_t count, const std::vector<SSelItem>& items)
{
    // The count is a separate argument and is never checked against the items, which lets the
    // tests build records whose count lies.
    std::vector<uint8_t> bytes;
    // Writes four bytes, lowest first: 256 becomes 00 01 00 00. The cast to unsigned makes the
    // shift of a negative value well defined, and -1 comes out as four FF bytes.
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    // The header is five numbers, 20 bytes, and an item adds 12, so a record of two cells has 44
    // bytes.
    put(kind);
    put(current.master), put(current.line), put(current.cell);
    put(count);
    for (const SSelItem& i : items)
        put(i.master), put(i.line), put(i.cell);
    return bytes;
}

TEST(TableSelection, RecordRoundTripsAndRefusesDamagedCounts)
{
    CTableSelection saved;
    saved.Select(SelCell(1, 10, 100));
    // The toggled cell becomes the current one, which is why the expected record names 2.11.101
    // ahead of the count.
    saved.Toggle(SelCell(2, 11, 101));
    kv::ComPtr<IStream> stream = common::testing::StreamOf({});
    ASSERT_EQ(saved.Save(stream.Get()), S_OK);
    // The expected bytes are put together by hand and not by Save, so a change of layout that Save
    // and Load both follow would still fail here.
    EXPECT_EQ(common::testing::Contents(stream.Get()),
              SelectionRecord(SK_CELLS, SelCell(2, 11, 101), 2, {SelCell(1, 10, 100), SelCell(2, 11, 101)}));

    // Kind and current cell precede the count in the record, so a refused load has already taken
    // over the new kind, while the old items stay until the new ones have been read whole. The
    // count 0x7FFFFFFF times 12 bytes does not fit in 32 bits, so a size worked out in that width
    // would wrap. Count 0 leaves an empty list, unlike a cleared selection, which reports one none
    // item.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        HRESULT result;
        SelKind kind;
        std::vector<std::string> items;
    } cases[] = {
        {"a whole record", common::testing::Contents(stream.Get()), S_OK, SK_CELLS, {"1.10.100", "2.11.101"}},
        {"count 0", SelectionRecord(SK_NONE, kNoSelItem, 0, {}), S_OK, SK_NONE, {}},
        {"a negative count", SelectionRecord(SK_LINE, kNoSelItem, -1, {SelLine(1, 1)}), E_FAIL, SK_LINE, {"7.7.7"}},
        {"a count beyond the stream", SelectionRecord(SK_LINES, kNoSelItem, 0x7FFFFFFF, {SelLine(1, 1)}), E_FAIL, SK_LINES,
         {"7.7.7"}},
        {"items cut short", SelectionRecord(SK_LINES, kNoSelItem, 2, {SelLine(1, 1)}), E_FAIL, SK_LINES, {"7.7.7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSelectionLog site;
        CTableSelection loaded;
        loaded.SetSite(&site);
        // A marker that occurs in none of the records: finding 7.7.7 afterwards proves that the
        // failed load left the items alone.
        loaded.Select(SelCell(7, 7, 7));
        site.log.clear();
        kv::ComPtr<IStream> in = common::testing::StreamOf(c.bytes);
        const HRESULT hr = loaded.Load(in.Get());
        // Only success or failure is compared, so a row's E_FAIL stands for any result other than
        // S_OK. The actual code is printed in hex.
        EXPECT_EQ(hr == S_OK, c.result == S_OK) << std::hex << hr;
        // The fields read before a failure keep their new values.
        EXPECT_EQ(loaded.Kind(), c.kind);
        EXPECT_EQ(SelTexts(loaded.Items()), c.items);
        // Load replaces the selection silently, also when it succeeds: the site hears neither of
        // the old cell going nor of the new items.
        EXPECT_TRUE(site.log.empty());
    }
}

TEST(TableSelection, UndoRecordIsWrittenWhenChangedAndReadBack)
{
    // The recorder is set up with 40 as the ID it gives out, and the record is looked up under
    // that number later.
    auto undo = common::testing::NewRecordingUndo(40);
    CTableSelection selection;
    selection.Select(SelLine(1, 10));
    int id = 0;
    ASSERT_EQ(selection.GetUndoID(undo.Get(), &id), S_OK);
    EXPECT_EQ(id, 40);
    // The Select above has marked the selection as modified, so the conditional save does write.
    ASSERT_EQ(selection.SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
    // The undo record has the same layout as the stream record, so one helper describes both.
    EXPECT_EQ(undo->Record(40), SelectionRecord(SK_LINE, kNoSelItem, 1, {SelLine(1, 10)}));
    EXPECT_FALSE(selection.IsModified());
    // Unchanged since: nothing more is written.
    const size_t begun = size_t(undo->begun);
    // The first save cleared the modified flag. The second still returns S_OK but begins no
    // further object, which the unchanged counter shows.
    ASSERT_EQ(selection.SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
    EXPECT_EQ(size_t(undo->begun), begun);

    selection.Select(SelCell(3, 4, 5));
    ASSERT_EQ(selection.LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(selection.Kind(), SK_LINE);
    EXPECT_EQ(SelTexts(selection.Items()), std::vector<std::string>{"1.10.-1"});
    // Reading back leaves the flag clear although the items changed, so a conditional save right
    // after it would write nothing.
    EXPECT_FALSE(selection.IsModified());
    EXPECT_EQ(selection.LoadUndo(nullptr, 0), E_POINTER);

    // A damaged count reads no further than the record holds.
    undo->Record(40) = SelectionRecord(SK_LINES, kNoSelItem, 0x7FFFFFFF, {SelLine(9, 9)});
    EXPECT_TRUE(FAILED(selection.LoadUndo(undo.Get(), 0)));
    EXPECT_EQ(SelTexts(selection.Items()), std::vector<std::string>{"1.10.-1"});
    // The record claims 2147483647 items, yet no single read may ask for more than 256 items of 12
    // bytes, 3072 bytes in all.
    EXPECT_LE(undo->largestRead, 256u * 12u);
}

}  // namespace
}  // namespace tavrin::test
