// Cut, copy and paste of the table view over a plan: the clipboard blocks
// byte by byte, what a paste of cells, lines and texts changes, the enabled
// states, and blocks that another process may have put there (foreign
// classes, hostile counts, blocks cut short).
#include "CommandFixture.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/user.h>

#include <algorithm>
#include <cstring>

namespace tavrin::view::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives no bytes when the clipboard can't be opened or lacks the format. The block belongs to the
// clipboard, so it is copied before CloseClipboard and not freed here.
Bytes ClipboardBytes(UINT format)
{
    Bytes out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HGLOBAL block = GetClipboardData(format)) {
        const auto* at = static_cast<const uint8_t*>(GlobalLock(block));
        out.assign(at, at + GlobalSize(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}

// Emptying first makes this format the only one put on the clipboard, so a paste can't pick up an
// earlier one. Once SetClipboardData succeeds the system owns the block, which is why it is not
// freed.
void PutClipboardBytes(UINT format, const Bytes& bytes)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(format, block);
    CloseClipboard();
}

// Low byte first, as the counts stand in the blocks: 2 gives 02 00 00 00 and -5 gives FB FF FF FF.
Bytes Int32Bytes(int32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
}

// The bytes as the GUID lies in memory, which is not the order of its printed form.
Bytes GuidBytes(const GUID& id)
{
    Bytes out(16);
    std::memcpy(out.data(), &id, 16);
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The class of the data behind a cell, asked through IData; this is the ID that heads a block of
// copied cells. The line must have the given data cell.
GUID DataClassOf(ILine* line, int dataCell)
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IData> persist;
    GUID clsid{};
    line->GetCellByID(dataCell, cell.GetAddressOf());
    cell->GetData(data.GetAddressOf());
    data->QueryInterface(IData::iid, persist.PutVoid());
    persist->GetClassID(&clsid);
    return clsid;
}

// Reads the text from the plan's data, not from the view's cell, so it doesn't depend on a
// refresh.
std::string DataCellText(ILine* line, int dataCell)
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    kv::Bstr text;
    line->GetCellByID(dataCell, cell.GetAddressOf());
    cell->GetData(data.GetAddressOf());
    data->get_String(&text);
    return kv::ToUtf8(text.View());
}

// The first two are data cell IDs for the helpers above; kEarlyStartCell is a view cell ID for
// Cell(). The two kinds don't mix: the name is data cell 102 but view cell 3.
constexpr int kNameData = 102;
constexpr int kEarlyStartData = 107;
constexpr int kEarlyStartCell = 5;

class ViewClipboard : public CommandFixture {
protected:
    // The jobs are inserted before Open(), so the view is built with their rows and Row() finds
    // them at once. The plan's order is A, B, Группа, Внутри.
    void SetUp() override
    {
        CommandFixture::SetUp();
        a = Job("1", "A");
        b = Job("2", "B");
        group = Job("3", "Группа");
        sub = Job("3.1", "Внутри", group.Get());
        Open();
    }
    // Taken from the plan in its own order, with a sub-line after its parent, so it shows what a
    // paste or cut did to the data whatever the view displays.
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const auto& job : plan->JobLines())
            out.push_back(korvelt::JobName(job.Get()));
        return out;
    }
    std::vector<GUID> Ids()
    {
        std::vector<GUID> out;
        for (const auto& job : plan->JobLines())
            out.push_back(IdOf(job.Get()));
        return out;
    }

    kv::ComPtr<ILine> a, b, group, sub;
};

TEST_F(ViewClipboard, CopiedCellsGoAsValuesCellViewsAndTexts)
{
    Select(SK_CELLS, {Cell(a.Get(), kNameCell), Cell(b.Get(), kNameCell)});
    ASSERT_TRUE(view->CopyToClipboard());
    // Each cell's text ends in CR LF, the last one too, and one zero closes the block: seven bytes
    // here, and fourteen in the UTF-16 form.
    EXPECT_EQ(ClipboardBytes(CF_TEXT), (Bytes{0x41, 0x0D, 0x0A, 0x42, 0x0D, 0x0A, 0x00}));
    EXPECT_EQ(ClipboardBytes(CF_UNICODETEXT),
              (Bytes{0x41, 0, 0x0D, 0, 0x0A, 0, 0x42, 0, 0x0D, 0, 0x0A, 0, 0, 0}));
    const Bytes cells = ClipboardBytes(Formats().dataCells);
    // The block opens with a 4-byte count and the 16-byte class ID of the first cell's data, hence
    // the 20 bytes.
    ASSERT_GE(cells.size(), 20u);
    EXPECT_EQ(Bytes(cells.begin(), cells.begin() + 4), Int32Bytes(2));
    EXPECT_EQ(Bytes(cells.begin() + 4, cells.begin() + 20), GuidBytes(DataClassOf(a.Get(), kNameData)));
    // The cell views: the count, then one record each as the model writes it.
    const Bytes views = ClipboardBytes(Formats().cellViews);
    Bytes expected = Int32Bytes(2);
    for (ILine* line : {a.Get(), b.Get()}) {
        kv::ComPtr<IStream> record;
        // TRUE ties the memory to the stream, so the handle fetched below must not be freed
        // separately.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, record.GetAddressOf()), S_OK);
        ASSERT_EQ(model::WriteCellViewRecord(*view->Model().FindCellViewByIDs(MasterId(), Row(line), kNameCell), record.Get()),
                  S_OK);
        HGLOBAL block = nullptr;
        GetHGlobalFromStream(record.Get(), &block);
        STATSTG stat{};
        record->Stat(&stat, STATFLAG_NONAME);
        const auto* at = static_cast<const uint8_t*>(GlobalLock(block));
        // The length comes from Stat because the memory block may be larger than what was written
        // to the stream.
        expected.insert(expected.end(), at, at + stat.cbSize.QuadPart);
        GlobalUnlock(block);
    }
    // Only the expected length is compared, so extra bytes at the end are allowed. The min keeps
    // the range valid for a shorter block, which then fails by its size.
    EXPECT_EQ(Bytes(views.begin(), views.begin() + std::min(views.size(), expected.size())), expected);
}

TEST_F(ViewClipboard, CellsPasteTheFirstValueIntoTheSameClassAndItsTextOtherwise)
{
    Select(SK_CELL, {Cell(a.Get(), kNameCell)});
    ASSERT_TRUE(view->CopyToClipboard());
    Select(SK_CELL, {Cell(b.Get(), kNameCell)});
    EXPECT_TRUE(view->CanPaste());
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(korvelt::JobName(b.Get()), "A");
    // The paste itself brings the view's cell up to date; the test calls no Refresh().
    EXPECT_EQ(kv::ToUtf8(view->Model().FindCellViewByIDs(MasterId(), Row(b.Get()), kNameCell)->GetText()), "A");

    // An early start date into a name: the name takes the date's text.
    plan->Recalculate();
    // The classes must differ here, or the paste would take the value and the way through the text
    // would go untested.
    ASSERT_NE(DataClassOf(a.Get(), kEarlyStartData), DataClassOf(a.Get(), kNameData));
    Select(SK_CELL, {Cell(a.Get(), kEarlyStartCell)});
    ASSERT_TRUE(view->CopyToClipboard());
    const std::string start = DataCellText(a.Get(), kEarlyStartData);
    ASSERT_FALSE(start.empty());
    Select(SK_CELL, {Cell(b.Get(), kNameCell)});
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(korvelt::JobName(b.Get()), start);
}

TEST_F(ViewClipboard, AReadOnlyCellRefusesCellsButTakesLines)
{
    Select(SK_CELL, {Cell(a.Get(), kNameCell)});
    ASSERT_TRUE(view->CopyToClipboard());
    Select(SK_CELL, {Cell(b.Get(), kNumberCell)});
    EXPECT_FALSE(view->CanPaste());
    EXPECT_FALSE(view->PasteFromClipboard());
    EXPECT_EQ(korvelt::JobNumber(b.Get()), "2");

    // Lines go in as new rows before the selected one and leave its cells alone, so a read-only
    // cell is no obstacle: the copy of A lands before B.
    Select(SK_LINE, {Line(a.Get())});
    ASSERT_TRUE(view->CopyToClipboard());
    Select(SK_CELL, {Cell(b.Get(), kNumberCell)});
    EXPECT_TRUE(view->CanPaste());
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A", "B", "Группа", "Внутри"}));
}

TEST_F(ViewClipboard, LinesPasteAtTheEndFromTheHeaderAndBeforeADataLineInOrderWithNewIds)
{
    // B is clicked first, and the clipboard keeps the order of the clicks: the pasted pair is B,
    // A, not the plan's A, B.
    Select(SK_LINES, {Line(b.Get()), Line(a.Get())});
    ASSERT_TRUE(view->CopyToClipboard());
    const Bytes lines = ClipboardBytes(Formats().dataLines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Bytes(lines.begin(), lines.begin() + 4), Int32Bytes(2));
    const Bytes lineViews = ClipboardBytes(Formats().lineViews);
    ASSERT_GE(lineViews.size(), 20u);
    EXPECT_EQ(Bytes(lineViews.begin() + 4, lineViews.begin() + 20), GuidBytes(kShippedMasterViewType));

    // Row(nullptr) is the header row, which has no data line to insert before, so the lines go to
    // the end.
    Select(SK_CELL, {SSelItem{MasterId(), Row(nullptr), 1}});
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "Группа", "Внутри", "B", "A"}));
    // Indexes 4 and 5 are the pasted B and A. They must have IDs of their own, since the originals
    // are still in the plan.
    std::vector<GUID> ids = Ids();
    EXPECT_NE(ids[4], IdOf(b.Get()));
    EXPECT_NE(ids[5], IdOf(a.Get()));

    // The same clipboard content is pasted again; a paste doesn't use it up.
    Select(SK_CELL, {Cell(b.Get(), kNameCell)});
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "A", "B", "Группа", "Внутри", "B", "A"}));
    // A selected line takes them before it as well.
    Refresh();
    Select(SK_LINE, {Line(group.Get())});
    EXPECT_TRUE(view->CanPaste());
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(Names().size(), 10u);
    // Группа stood at index 4 among eight jobs; two lines inserted before it make ten and move it
    // to 6.
    EXPECT_EQ(Names()[6], "Группа");
}

TEST_F(ViewClipboard, ALineWithItsSubLineIsWrittenOnce)
{
    // The sub-line is selected first, so it must be dropped even though its parent comes later.
    // The group's record already carries it, hence a count of 1.
    Select(SK_LINES, {Line(sub.Get()), Line(group.Get())});
    ASSERT_TRUE(view->CopyToClipboard());
    const Bytes lines = ClipboardBytes(Formats().dataLines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Bytes(lines.begin(), lines.begin() + 4), Int32Bytes(1));
    // Pasted, the group brings its sub-line along.
    Select(SK_CELL, {SSelItem{MasterId(), Row(nullptr), 1}});
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "Группа", "Внутри", "Группа", "Внутри"}));
}

TEST_F(ViewClipboard, CutDeletesCopiedLinesButNeitherCellsNorMasters)
{
    // Text is put there first so that the emptying can be seen.
    PutClipboardBytes(CF_TEXT, {'x', 0});
    Select(SK_MASTER, {Master()});
    EXPECT_FALSE(view->CutLines());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "emptied";
    EXPECT_EQ(Names().size(), 4u);

    Select(SK_CELL, {Cell(a.Get(), kNameCell)});
    // False says that nothing was deleted; the cells have still been copied, as the next check
    // shows.
    EXPECT_FALSE(view->CutLines());
    EXPECT_TRUE(IsClipboardFormatAvailable(Formats().dataCells));
    EXPECT_EQ(Names().size(), 4u);

    // Only the sub-line of the group is selected, so the group itself stays, now without it.
    Select(SK_LINES, {Line(a.Get()), Line(sub.Get())});
    EXPECT_TRUE(view->CutLines());
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "Группа"}));
    EXPECT_TRUE(IsClipboardFormatAvailable(Formats().dataLines));
}

TEST_F(ViewClipboard, CopyWithNothingSelectedLeavesTheClipboardAlone)
{
    PutClipboardBytes(CF_TEXT, {'x', 0});
    // With no selection the old content survives, unlike the cut of a master, which empties the
    // clipboard.
    Select(SK_NONE, {});
    EXPECT_FALSE(view->CopyToClipboard());
    EXPECT_EQ(ClipboardBytes(CF_TEXT), (Bytes{'x', 0}));
}

TEST_F(ViewClipboard, PastedTextTurnsControlCharactersIntoBlanks)
{
    const std::u16string text = u"x\ty\r\nz";
    // One character more than the text, left at zero as the terminator: six characters make 14
    // bytes, of which 12 are copied over.
    Bytes unicode((text.size() + 1) * 2, 0);
    std::memcpy(unicode.data(), text.c_str(), text.size() * 2);
    PutClipboardBytes(CF_UNICODETEXT, unicode);
    Select(SK_CELL, {Cell(a.Get(), kNameCell)});
    EXPECT_TRUE(view->PasteFromClipboard());
    // Each control character becomes a blank of its own, so CR LF gives two.
    EXPECT_EQ(korvelt::JobName(a.Get()), "x y  z");

    const std::string ansi = kv::ToAnsi(u"Ж\tя");
    PutClipboardBytes(CF_TEXT, Bytes(ansi.c_str(), ansi.c_str() + ansi.size() + 1));
    // Goes into the cell still selected from the first paste and replaces its text instead of
    // adding to it.
    EXPECT_TRUE(view->PasteFromClipboard());
    EXPECT_EQ(korvelt::JobName(a.Get()), "Ж я");
}

TEST_F(ViewClipboard, EnabledStatesOfCutCopyAndPaste)
{
    // Only text is on the clipboard, so paste is enabled for a writable cell alone; a line or a
    // master can't take it.
    PutClipboardBytes(CF_TEXT, {'x', 0});
    struct Case {
        const char* what;
        int kind;
        std::vector<SSelItem> items;
        bool readOnly;
        bool cut, copy, paste;
    };
    const Case cases[] = {
        {"nothing", SK_NONE, {}, false, false, false, false},
        {"a name", SK_CELL, {Cell(a.Get(), kNameCell)}, false, false, true, true},
        {"a number", SK_CELL, {Cell(a.Get(), kNumberCell)}, false, false, false, false},
        {"a name, read-only", SK_CELL, {Cell(a.Get(), kNameCell)}, true, false, true, false},
        {"a line", SK_LINE, {Line(a.Get())}, false, true, true, false},
        {"a line, read-only", SK_LINE, {Line(a.Get())}, true, false, true, false},
        {"a master", SK_MASTER, {Master()}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case both ways, so a read-only case doesn't carry over into the next.
        view->SetReadOnly(c.readOnly ? 1 : 0);
        Select(c.kind, c.items);
        EXPECT_EQ(view->CanCut(), c.cut);
        EXPECT_EQ(view->CanCopy(), c.copy);
        EXPECT_EQ(view->CanPaste(), c.paste);
    }
    view->SetReadOnly(1);
    Select(SK_CELL, {Cell(a.Get(), kNameCell)});
    // The paste itself must refuse, not just its enabled state; otherwise the name would become
    // "x".
    EXPECT_FALSE(view->PasteFromClipboard());
    EXPECT_EQ(korvelt::JobName(a.Get()), "A");
}

TEST_F(ViewClipboard, ForeignClassesAndBadCountsPasteNothing)
{
    const GUID foreign = kv::MakeGuid("0BADC0DE-0000-4000-8000-000000000001");
    Select(SK_LINE, {Line(a.Get())});
    ASSERT_TRUE(view->CopyToClipboard());
    const Bytes good = ClipboardBytes(Formats().dataLines);
    // One line's record without the 4-byte count, so that each case can put its own count in
    // front.
    const Bytes oneLine(good.begin() + 4, good.end());
    const GUID jobClass = [&] {
        GUID id{};
        std::memcpy(&id, oneLine.data(), 16);
        return id;
    }();
    // The foreign class case relies on a record starting with the line's class ID; this confirms
    // it.
    ASSERT_EQ(jobClass, [&] {
        GUID id{};
        a->GetClassID(&id);
        return id;
    }());
    struct Case {
        const char* what;
        UINT format;
        Bytes block;
        // Four are the fixture's jobs. Five means that the first whole record went in before the
        // data ran out, as with the count 0x7FFFFFFF over a single record; the paste still returns
        // false.
        size_t linesAfter;
    };
    const Case cases[] = {
        {"a foreign data class", Formats().dataCells, Join({Int32Bytes(1), GuidBytes(foreign), Bytes(32, 0)}), 4},
        {"no cells", Formats().dataCells, Join({Int32Bytes(0), GuidBytes(DataClassOf(a.Get(), kNameData))}), 4},
        {"a foreign line class", Formats().dataLines, Join({Int32Bytes(1), GuidBytes(foreign), oneLine}), 4},
        {"a negative count", Formats().dataLines, Join({Int32Bytes(-5), oneLine}), 4},
        {"a huge count", Formats().dataLines, Join({Int32Bytes(0x7FFFFFFF), oneLine}), 5},
        {"the second line cut short", Formats().dataLines,
         Join({Int32Bytes(2), oneLine, Bytes(oneLine.begin(), oneLine.begin() + 20)}), 5},
        {"three bytes", Formats().dataLines, Bytes{1, 0, 0}, 4},
    };
    // Pasted lines get new IDs, so what is not in this list was added by a case and can be removed
    // without touching the fixture. Each round takes its own list from Ids(), so removing lines
    // doesn't disturb the loop.
    const std::vector<GUID> fixture = Ids();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the four jobs of the fixture.
        for (const GUID& id : Ids())
            if (std::find(fixture.begin(), fixture.end(), id) == fixture.end())
                plan->Jobs()->RemoveSubLine(id, nullptr);
        // The view's rows must match the plan again before Cell() looks up the row of B.
        Refresh();
        PutClipboardBytes(c.format, c.block);
        Select(SK_CELL, {Cell(b.Get(), kNameCell)});
        EXPECT_FALSE(view->PasteFromClipboard());
        EXPECT_EQ(korvelt::JobName(b.Get()), "B");
        EXPECT_EQ(Names().size(), c.linesAfter);
    }
}

}  // namespace
}  // namespace tavrin::view::test
