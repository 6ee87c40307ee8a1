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
class RecordingSite : public ITblSelSite {
public:
    HRESULT QueryInterface(REFIID, void** out) noexcept override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT OnSelChange(int master, int line, int cell, BOOL selected, BOOL current) noexcept override
    {
        log.push_back(std::string(selected ? "+" : "-") + std::to_string(master) + "." + std::to_string(line) + "." +
                      std::to_string(cell) + (current ? "*" : ""));
        return S_OK;
    }
    std::vector<std::string> log;
};

enum class Op { Select, Toggle };
struct Step {
    Op op;
    SSelItem item;
};

constexpr SSelItem Cell(int m, int l, int c) { return SSelItem{m, l, c}; }
constexpr SSelItem Line(int m, int l) { return SSelItem{m, l, -1}; }
constexpr SSelItem Master(int m) { return SSelItem{m, -1, -1}; }

std::string Text(const SSelItem& i)
{
    return std::to_string(i.master) + "." + std::to_string(i.line) + "." + std::to_string(i.cell);
}
std::vector<std::string> Texts(const std::vector<SSelItem>& items)
{
    std::vector<std::string> out;
    for (const SSelItem& i : items)
        out.push_back(Text(i));
    return out;
}

struct Case {
    const char* name;
    std::vector<Step> before;
    Step call;
    SelKind kind;
    SSelItem current;
    std::vector<std::string> items;
    std::vector<std::string> notified;
    bool modified;
};

TEST(TableSelection, RulesOfClickAndCtrlClick)
{
    const SSelItem c1 = Cell(1, 10, 100), c2 = Cell(1, 10, 101);
    const Case cases[] = {
        {"the same cell twice", {{Op::Select, c1}}, {Op::Select, c1}, SK_CELL, c1, {"1.10.100"}, {}, false},
        {"a line while a cell is selected",
         {{Op::Select, c1}},
         {Op::Select, Line(1, 11)},
         SK_LINE,
         c1,
         {"1.11.-1"},
         {"-1.10.100*", "+1.11.-1"},
         true},
        {"Ctrl on that line brings the cell back",
         {{Op::Select, c1}, {Op::Select, Line(1, 11)}},
         {Op::Toggle, Line(1, 11)},
         SK_CELL,
         c1,
         {"1.10.100"},
         {"-1.11.-1", "+1.10.100*"},
         true},
        {"Ctrl on a second cell",
         {{Op::Select, c1}},
         {Op::Toggle, c2},
         SK_CELLS,
         c2,
         {"1.10.100", "1.10.101"},
         {"-1.10.100*", "+1.10.100", "+1.10.101"},
         true},
        {"Ctrl on it again",
         {{Op::Select, c1}, {Op::Toggle, c2}},
         {Op::Toggle, c2},
         SK_CELL,
         c1,
         {"1.10.100"},
         {"-1.10.101", "-1.10.100", "+1.10.100*"},
         true},
        {"Ctrl on the current cell alone", {{Op::Select, c1}}, {Op::Toggle, c1}, SK_CELL, c1, {"1.10.100"}, {}, false},
        // Lines 256 and 1 in raw little-endian bytes: 00 01 .. before 01 00 ..
        {"Ctrl on a line while cells of two lines are selected",
         {{Op::Select, Cell(1, 1, 100)}, {Op::Toggle, Cell(1, 256, 100)}},
         {Op::Toggle, Line(1, 12)},
         SK_LINES,
         Cell(1, 256, 100),
         {"1.256.-1", "1.1.-1", "1.12.-1"},
         {"-1.1.100", "-1.256.100", "+1.256.-1", "+1.1.-1", "+1.12.-1"},
         true},
        {"Ctrl on the line of one of the cells",
         {{Op::Select, Cell(1, 10, 100)}, {Op::Toggle, Cell(1, 11, 100)}},
         {Op::Toggle, Line(1, 11)},
         SK_LINES,
         Cell(1, 11, 100),
         {"1.10.-1", "1.11.-1"},
         {"-1.10.100", "-1.11.100", "+1.10.-1", "+1.11.-1"},
         true},
        {"Ctrl on the line of all the cells",
         {{Op::Select, c1}, {Op::Toggle, c2}},
         {Op::Toggle, Line(1, 10)},
         SK_LINE,
         c2,
         {"1.10.-1"},
         {"-1.10.100", "-1.10.101", "+1.10.-1"},
         true},
        {"Ctrl on a master while cells are selected",
         {{Op::Select, c1}, {Op::Toggle, Cell(2, 11, 100)}},
         {Op::Toggle, Master(2)},
         SK_MASTER,
         Cell(2, 11, 100),
         {"2.-1.-1"},
         {"-1.10.100", "-2.11.100", "+2.-1.-1"},
         true},
        {"Ctrl with everything selected", {{Op::Select, kAllSelItem}}, {Op::Toggle, c1}, SK_ALL, kNoSelItem,
         {"-2.-2.-2"}, {}, false},
        {"Ctrl on the master of the cell",
         {{Op::Select, c1}},
         {Op::Toggle, Master(1)},
         SK_MASTER,
         c1,
         {"1.-1.-1"},
         {"-1.10.100*", "+1.-1.-1"},
         true},
        {"Ctrl on another master than the cell's",
         {{Op::Select, c1}},
         {Op::Toggle, Master(2)},
         SK_MASTERS,
         c1,
         {"1.-1.-1", "2.-1.-1"},
         {"-1.10.100*", "+1.-1.-1", "+2.-1.-1"},
         true},
        {"Ctrl on a cell of a second line",
         {{Op::Select, Line(1, 10)}},
         {Op::Toggle, Cell(1, 11, 100)},
         SK_LINES,
         kNoSelItem,
         {"1.10.-1", "1.11.-1"},
         {"+1.11.-1"},
         true},
        {"Ctrl takes one of two lines away",
         {{Op::Select, Line(1, 10)}, {Op::Toggle, Line(1, 11)}},
         {Op::Toggle, Cell(1, 11, 100)},
         SK_LINE,
         kNoSelItem,
         {"1.10.-1"},
         {"-1.11.-1"},
         true},
        {"Ctrl on the only master without a current cell",
         {{Op::Select, Master(1)}},
         {Op::Toggle, Master(1)},
         SK_NONE,
         kNoSelItem,
         {"-1.-1.-1"},
         {"-1.-1.-1"},
         true},
        {"Ctrl on a line of a second master",
         {{Op::Select, Master(1)}},
         {Op::Toggle, Line(2, 10)},
         SK_MASTERS,
         kNoSelItem,
         {"1.-1.-1", "2.-1.-1"},
         {"+2.-1.-1"},
         true},
        {"Ctrl on a cell of one of two masters",
         {{Op::Select, Master(1)}, {Op::Toggle, Master(2)}},
         {Op::Toggle, Cell(2, 10, 100)},
         SK_MASTER,
         kNoSelItem,
         {"1.-1.-1"},
         {"-2.-1.-1"},
         true},
        {"Ctrl on everything while lines are selected",
         {{Op::Select, Line(1, 10)}, {Op::Toggle, Line(1, 11)}},
         {Op::Toggle, kAllSelItem},
         SK_ALL,
         kNoSelItem,
         {"-2.-2.-2"},
         {"-1.10.-1", "-1.11.-1", "+-2.-2.-2"},
         true},
        {"Ctrl with nothing selected selects",
         {},
         {Op::Toggle, c1},
         SK_CELL,
         c1,
         {"1.10.100"},
         {"+1.10.100*"},
         true},
        {"Ctrl on a none item changes nothing", {{Op::Select, c1}}, {Op::Toggle, Cell(-1, 10, 100)}, SK_CELL, c1,
         {"1.10.100"}, {}, false},
        {"a none item clears",
         {{Op::Select, c1}, {Op::Toggle, c2}},
         {Op::Select, kNoSelItem},
         SK_NONE,
         kNoSelItem,
         {"-1.-1.-1"},
         {"-1.10.100", "-1.10.101"},
         true},
        {"the same line twice", {{Op::Select, Line(1, 10)}}, {Op::Select, Line(1, 10)}, SK_LINE, kNoSelItem,
         {"1.10.-1"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSite site;
        CTableSelection selection;
        selection.SetSite(&site);
        for (const Step& s : c.before)
            s.op == Op::Select ? selection.Select(s.item) : selection.Toggle(s.item);
        site.log.clear();
        selection.SetModified(false);
        const SSelItem item = c.call.item;
        c.call.op == Op::Select ? selection.Select(item) : selection.Toggle(item);
        EXPECT_EQ(selection.Kind(), c.kind);
        EXPECT_EQ(Text(selection.Current()), Text(c.current));
        EXPECT_EQ(Texts(selection.Items()), c.items);
        EXPECT_EQ(site.log, c.notified);
        EXPECT_EQ(selection.IsModified(), c.modified);
    }
}

TEST(TableSelection, IsSelectedComparesAtTheSelectionsGranularity)
{
    struct Case {
        const char* name;
        std::vector<Step> before;
        SSelItem asked;
        bool selected;
    } cases[] = {
        {"nothing selected", {}, Cell(1, 10, 100), false},
        {"the selected cell", {{Op::Select, Cell(1, 10, 100)}}, Cell(1, 10, 100), true},
        {"a line item while cells are selected", {{Op::Select, Cell(1, 10, 100)}}, Line(1, 10), false},
        {"a cell of a selected line", {{Op::Select, Line(1, 10)}}, Cell(1, 10, 5), true},
        {"a margin item of a selected line", {{Op::Select, Line(1, 10)}}, Line(1, 10), true},
        {"a cell of another line", {{Op::Select, Line(1, 10)}}, Cell(1, 11, 5), false},
        {"a line of a selected master", {{Op::Select, Master(1)}}, Line(1, 7), true},
        {"a master item while lines are selected", {{Op::Select, Line(1, 10)}}, Master(1), false},
        {"anything with everything selected", {{Op::Select, kAllSelItem}}, kNoSelItem, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTableSelection selection;
        for (const Step& s : c.before)
            s.op == Op::Select ? selection.Select(s.item) : selection.Toggle(s.item);
        EXPECT_EQ(selection.IsSelected(c.asked), c.selected);
    }
}

// A record: kind, current cell, count, then the items as given.
std::vector<uint8_t> Record(int32_t kind, SSelItem current, int32_t count, const std::vector<SSelItem>& items)
{
    std::vector<uint8_t> bytes;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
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
    saved.Select(Cell(1, 10, 100));
    saved.Toggle(Cell(2, 11, 101));
    kv::ComPtr<IStream> stream = common::testing::StreamOf({});
    ASSERT_EQ(saved.Save(stream.Get()), S_OK);
    EXPECT_EQ(common::testing::Contents(stream.Get()),
              Record(SK_CELLS, Cell(2, 11, 101), 2, {Cell(1, 10, 100), Cell(2, 11, 101)}));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        HRESULT result;
        SelKind kind;
        std::vector<std::string> items;
    } cases[] = {
        {"a whole record", common::testing::Contents(stream.Get()), S_OK, SK_CELLS, {"1.10.100", "2.11.101"}},
        {"count 0", Record(SK_NONE, kNoSelItem, 0, {}), S_OK, SK_NONE, {}},
        {"a negative count", Record(SK_LINE, kNoSelItem, -1, {Line(1, 1)}), E_FAIL, SK_LINE, {"7.7.7"}},
        {"a count beyond the stream", Record(SK_LINES, kNoSelItem, 0x7FFFFFFF, {Line(1, 1)}), E_FAIL, SK_LINES,
         {"7.7.7"}},
        {"items cut short", Record(SK_LINES, kNoSelItem, 2, {Line(1, 1)}), E_FAIL, SK_LINES, {"7.7.7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSite site;
        CTableSelection loaded;
        loaded.SetSite(&site);
        loaded.Select(Cell(7, 7, 7));
        site.log.clear();
        kv::ComPtr<IStream> in = common::testing::StreamOf(c.bytes);
        const HRESULT hr = loaded.Load(in.Get());
        EXPECT_EQ(hr == S_OK, c.result == S_OK) << std::hex << hr;
        // The fields read before a failure keep their new values.
        EXPECT_EQ(loaded.Kind(), c.kind);
        EXPECT_EQ(Texts(loaded.Items()), c.items);
        EXPECT_TRUE(site.log.empty());
    }
}

TEST(TableSelection, UndoRecordIsWrittenWhenChangedAndReadBack)
{
    auto undo = common::testing::NewRecordingUndo(40);
    CTableSelection selection;
    selection.Select(Line(1, 10));
    int id = 0;
    ASSERT_EQ(selection.GetUndoID(undo.Get(), &id), S_OK);
    EXPECT_EQ(id, 40);
    ASSERT_EQ(selection.SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
    EXPECT_EQ(undo->Record(40), Record(SK_LINE, kNoSelItem, 1, {Line(1, 10)}));
    EXPECT_FALSE(selection.IsModified());
    // Unchanged since: nothing more is written.
    const size_t begun = size_t(undo->begun);
    ASSERT_EQ(selection.SaveUndo(undo.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
    EXPECT_EQ(size_t(undo->begun), begun);

    selection.Select(Cell(3, 4, 5));
    ASSERT_EQ(selection.LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(selection.Kind(), SK_LINE);
    EXPECT_EQ(Texts(selection.Items()), std::vector<std::string>{"1.10.-1"});
    EXPECT_FALSE(selection.IsModified());
    EXPECT_EQ(selection.LoadUndo(nullptr, 0), E_POINTER);

    // A damaged count reads no further than the record holds.
    undo->Record(40) = Record(SK_LINES, kNoSelItem, 0x7FFFFFFF, {Line(9, 9)});
    EXPECT_TRUE(FAILED(selection.LoadUndo(undo.Get(), 0)));
    EXPECT_EQ(Texts(selection.Items()), std::vector<std::string>{"1.10.-1"});
    EXPECT_LE(undo->largestRead, 256u * 12u);
}

}  // namespace
}  // namespace tavrin::test
