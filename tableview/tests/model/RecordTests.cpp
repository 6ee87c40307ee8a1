// The model's records: the cell view's initial values and changed-flag rules,
// and the stored cell-view and line-view records, byte by byte, round trip and
// cut at every byte.
#include <gtest/gtest.h>

#include "DataCache.h"
#include "DataCacheTypeIndex.h"
#include "common/testing/MemoryStreams.h"
#include "model/FontCache.h"
#include "model/LineView.h"
#include "model/MasterView.h"

#include <kvcom/ptr.h>

#include <vector>

namespace tavrin::model::test {
namespace {

using common::testing::AllBytes;
using common::testing::StreamOf;

// Writes model objects to memory streams and compares the bytes, then reads them back whole, cut
// short and with spoiled counts. WrappedCell and SampleLineView supply the filled objects; the
// line view record ends with the records of its cell views, so the offsets in the line view tests
// build on the cell record. Reading fills the target field by field, which is why a failed read
// still leaves the earlier fields set and the tests can say at which byte each one appears. The
// last tests leave streams aside and check searches in masters, rows and the font cache.
constexpr GUID kTypeId = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
constexpr GUID kLineId = kv::MakeGuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

// Sets the stored fields to values other than those of a new cell, so a field lost in writing or
// reading shows up in a comparison.
SCellView WrappedCell()
{
    SCellView cell;
    cell.SetViewCellID(3);
    cell.SetDataCellID(12);
    cell.SetText(u"Фундамент", false);
    // One start more than there are lines: the nine characters split into 0 to 4 and 4 to 9, and
    // the last entry is the end of the text. The widths therefore number only two.
    cell.SetLineStarts({0, 4, 9});
    cell.SetLineWidths({9000, 10000});
    cell.SetLineHeight(420);
    cell.SetGridRect(RECT{0, 0, 2, 1});
    cell.SetFontIndex(1);
    cell.SetBackColor(0xC0FFC0);
    cell.SetTextColor(0x0000FF);
    cell.SetAlignment(CA_RIGHT);
    cell.SetReadOnly(false);
    return cell;
}

std::vector<uint8_t> CellBytes(const SCellView& cell)
{
    auto stream = StreamOf({});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(WriteCellViewRecord(cell, stream.Get()), S_OK);
    return AllBytes(stream.Get());
}

TEST(CellView, NewCellAndChangedFlag)
{
    const SCellView cell;
    EXPECT_EQ(cell.GetViewCellID(), -1);
    EXPECT_EQ(cell.GetDataCellID(), -1);
    EXPECT_TRUE(cell.GetText().empty());
    EXPECT_EQ(cell.GetLineHeight(), 500);
    EXPECT_EQ(cell.GetFontIndex(), -1);
    EXPECT_EQ(cell.GetBackColor(), 0xFFFFFFu);
    EXPECT_EQ(cell.GetTextColor(), 0u);
    EXPECT_EQ(cell.GetAlignment(), CA_LEFT);
    EXPECT_TRUE(cell.GetReadOnly());
    EXPECT_TRUE(cell.GetChanged());
    EXPECT_EQ(cell.GetUndoID(), 0);
    EXPECT_EQ(cell.GetPendingUndoFlags(), 0);

    struct Case {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing.
        void (*change)(SCellView&);
        bool marks;
    };
    // Setters mark the cell only when the value really differs. The three IDs do not mark it even
    // then, and for the text the second argument decides whether a difference counts.
    const Case cases[] = {
        {"same alignment", [](SCellView& c) { c.SetAlignment(CA_LEFT); }, false},
        {"other alignment", [](SCellView& c) { c.SetAlignment(CA_CENTER); }, true},
        {"same text, marking", [](SCellView& c) { c.SetText(u"", true); }, false},
        {"other text, marking", [](SCellView& c) { c.SetText(u"x", true); }, true},
        {"other text, not marking", [](SCellView& c) { c.SetText(u"x", false); }, false},
        {"equal line starts", [](SCellView& c) { c.SetLineStarts({}); }, false},
        {"other line starts", [](SCellView& c) { c.SetLineStarts({0, 1}); }, true},
        {"other line widths", [](SCellView& c) { c.SetLineWidths({7}); }, true},
        {"same grid rectangle", [](SCellView& c) { c.SetGridRect(RECT{0, 0, 0, 0}); }, false},
        {"other grid rectangle", [](SCellView& c) { c.SetGridRect(RECT{0, 0, 1, 0}); }, true},
        {"other read-only", [](SCellView& c) { c.SetReadOnly(false); }, true},
        {"other font", [](SCellView& c) { c.SetFontIndex(0); }, true},
        {"view cell ID", [](SCellView& c) { c.SetViewCellID(5); }, false},
        {"data cell ID", [](SCellView& c) { c.SetDataCellID(5); }, false},
        {"undo ID", [](SCellView& c) { c.SetUndoID(5); }, false},
    };
    for (const Case& c : cases) {
        SCellView changed;
        // A new cell starts out changed, so without this every case would appear to mark it.
        changed.SetChanged(false);
        c.change(changed);
        EXPECT_EQ(changed.GetChanged(), c.marks) << c.what;
    }
    // Not marking affects the flag alone; the text itself is still stored.
    SCellView text;
    text.SetText(u"a", false);
    EXPECT_EQ(text.GetText(), u"a");
}

TEST(CellView, RecordBytes)
{
    SCellView plain;
    plain.SetViewCellID(2);
    // A Latin A and a Cyrillic Б, so the two bytes of each UTF-16 unit show the low byte first: 41
    // 00, then 11 04.
    plain.SetText(u"AБ", false);
    // clang-format off
    EXPECT_EQ(CellBytes(plain), (std::vector<uint8_t>{
        0x01,                                            // version
        0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // view and data cell ID
        0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x11, 0x04,  // text
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // grid rectangle
        0xFF, 0xFF,                                      // font index
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,  // colours
        0x00, 0x00, 0x00, 0x00, 0x01,                    // alignment, read-only
        0x00, 0x00, 0x00, 0x00,                          // never wrapped: no lines
        0xF4, 0x01}));                                   // line height
    // clang-format on

    // Three starts, two widths: the last width slot is written as 0.
    const std::vector<uint8_t> wrapped = CellBytes(WrappedCell());
    // A four-byte count of 3, the starts 0, 4, 9 in two bytes each, then as many widths: 0x2328 is
    // 9000, 0x2710 is 10000, and 0 fills the third slot. The line height 0x01A4 is 420.
    const std::vector<uint8_t> tail{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x09, 0x00,
                                    0x28, 0x23, 0x10, 0x27, 0x00, 0x00, 0xA4, 0x01};
    ASSERT_GT(wrapped.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(wrapped.end() - long(tail.size()), wrapped.end()), tail);
}

TEST(CellView, RecordRoundTripsAndCutRecordsKeepWhatCameBefore)
{
    const SCellView cell = WrappedCell();
    const std::vector<uint8_t> bytes = CellBytes(cell);
    SCellView back;
    ASSERT_EQ(ReadCellViewRecord(StreamOf(bytes).Get(), back), S_OK);
    // Must hold although the writer padded the two widths to three.
    EXPECT_TRUE(back.SameRecord(cell));

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCellView partial;
        ASSERT_TRUE(FAILED(ReadCellViewRecord(StreamOf({bytes.begin(), bytes.begin() + long(cut)}).Get(), partial)))
            << cut;
        // The version byte and four bytes of ID make 5, and the second ID ends at 9.
        EXPECT_EQ(partial.GetViewCellID(), cut >= 5 ? 3 : -1) << cut;
        EXPECT_EQ(partial.GetDataCellID(), cut >= 9 ? 12 : -1) << cut;
        // The text is taken whole or not at all: 13 bytes up to the end of its length, then nine
        // characters of two bytes. A cut at byte 30 still leaves it empty.
        EXPECT_EQ(partial.GetText(), cut >= 13 + 18 ? cell.GetText() : u"") << cut;
    }
}

TEST(CellView, HostileCountsFailWithoutAllocating)
{
    std::vector<uint8_t> bytes = CellBytes(SCellView());
    std::vector<uint8_t> negative = bytes;
    negative[9] = negative[10] = negative[11] = negative[12] = 0xFF;  // text length -1
    SCellView cell;
    EXPECT_EQ(ReadCellViewRecord(StreamOf(negative).Get(), cell), E_FAIL);
    std::vector<uint8_t> huge = bytes;
    // Byte 12 is the highest byte of the length that starts at 9, so the length becomes
    // 0x7F000000.
    huge[12] = 0x7F;  // about two billion characters
    EXPECT_EQ(ReadCellViewRecord(StreamOf(huge).Get(), cell), E_FAIL);
    std::vector<uint8_t> lines = bytes;
    // An empty cell's record ends with a four-byte line count and a two-byte line height, so the
    // third byte from the end is the highest of the count. 0x7F makes it huge, and 0xFF below
    // makes it negative.
    lines[bytes.size() - 3] = 0x7F;  // the line count
    EXPECT_EQ(ReadCellViewRecord(StreamOf(lines).Get(), cell), E_FAIL);
    lines[bytes.size() - 3] = 0xFF;
    EXPECT_EQ(ReadCellViewRecord(StreamOf(lines).Get(), cell), E_FAIL);
}

CLineView SampleLineView()
{
    CLineView line;
    line.typeId = kTypeId;
    line.lineViewId = 7;
    line.lineId = kLineId;
    line.flags = LVF_VISIBLE | LVF_PRINTABLE;
    line.level = 2;
    line.grid.AddColumnLine(0);
    line.grid.AddColumnLine(100);
    line.grid.AddRowLine(0);
    line.grid.AddRowLine(1);
    line.grid.ResetCellMap();
    // The map names ID 3, which is the view cell ID that WrappedCell carries.
    line.grid.FillCellMap(3, 0, 0, 1, 1);
    line.cellViews.push_back(WrappedCell());
    line.cellViews.push_back(SCellView());
    return line;
}

// Returns void so that ASSERT can be used; a failing ASSERT leaves only this helper, and the
// calling test goes on. Row positions are not compared because the grid record keeps just their
// number.
void ExpectSameLineView(const CLineView& back, const CLineView& line)
{
    EXPECT_EQ(back.typeId, line.typeId);
    EXPECT_EQ(back.lineViewId, line.lineViewId);
    EXPECT_EQ(back.lineId, line.lineId);
    EXPECT_EQ(back.flags, line.flags);
    // The record has one byte for the level.
    EXPECT_EQ(back.level, line.level & 0xFF);
    EXPECT_EQ(back.grid.GetDesignColumns(), line.grid.GetDesignColumns());
    EXPECT_EQ(back.grid.GetCellMap(), line.grid.GetCellMap());
    // Stops here on a mismatch, since the loop would otherwise index past the end of the shorter
    // list.
    ASSERT_EQ(back.cellViews.size(), line.cellViews.size());
    for (size_t i = 0; i < line.cellViews.size(); ++i)
        EXPECT_TRUE(back.cellViews[i].SameRecord(line.cellViews[i])) << i;
}

TEST(LineView, RecordWithAndWithoutADataCache)
{
    const CLineView line = SampleLineView();

    auto plain = StreamOf({});
    ASSERT_EQ(line.Save(plain.Get(), nullptr), S_OK);
    const std::vector<uint8_t> plainBytes = AllBytes(plain.Get());
    ASSERT_GT(plainBytes.size(), 17u);
    // The type GUID follows the version byte as 16 raw bytes when no cache is given.
    EXPECT_EQ(std::vector<uint8_t>(plainBytes.begin() + 1, plainBytes.begin() + 17),
              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&kTypeId),
                                   reinterpret_cast<const uint8_t*>(&kTypeId) + 16));

    kv::ComPtr<IDataCache> cache;
    ASSERT_EQ(kv::CreateInstance<kvhost::CDataCache>(IDataCache::iid, cache.PutVoid()), S_OK);
    // Enters another GUID first, so that the type is not the cache's only entry and a constant
    // index would be noticed.
    GUID other = kLineId;
    int otherIndex = -1;
    ASSERT_EQ(cache->SetGUID(other, &otherIndex), S_OK);
    CDataCacheTypeIndex types(cache.Get());
    auto cached = StreamOf({});
    ASSERT_EQ(line.Save(cached.Get(), &types), S_OK);
    const std::vector<uint8_t> cachedBytes = AllBytes(cached.Get());
    // A two-byte index replaces the 16-byte type GUID. The line GUID is still written in full, or
    // the saving would be larger.
    EXPECT_EQ(cachedBytes.size(), plainBytes.size() - 14);
    int typeIndex = -1;
    // Asking for a GUID the cache already holds must return its existing index, here the one Save
    // has written, low byte first.
    ASSERT_EQ(cache->SetGUID(kTypeId, &typeIndex), S_OK);
    EXPECT_EQ(cachedBytes[1] | cachedBytes[2] << 8, typeIndex);

    CLineView fromPlain, fromCached;
    // Five leftover cells prove that loading replaces the list instead of appending to it.
    fromPlain.cellViews.resize(5);  // replaced by what the record holds
    ASSERT_EQ(fromPlain.Load(StreamOf(plainBytes).Get(), nullptr), S_OK);
    ExpectSameLineView(fromPlain, line);
    // A record written with a cache has to be read with one that knows the same index, as its
    // bytes no longer contain the type GUID.
    ASSERT_EQ(fromCached.Load(StreamOf(cachedBytes).Get(), &types), S_OK);
    ExpectSameLineView(fromCached, line);

    // An index the cache does not know ends the reading with the cache's answer.
    std::vector<uint8_t> unknown = cachedBytes;
    // Changes the low byte of the index to 238, far beyond the two GUIDs entered above.
    unknown[1] = 0xEE;
    CLineView lost;
    EXPECT_TRUE(FAILED(lost.Load(StreamOf(unknown).Get(), &types)));
}

TEST(LineView, CutRecordsFailAndKeepTheFieldsBefore)
{
    CLineView line = SampleLineView();
    line.level = 300;  // deeper than one byte: only the low byte is kept
    auto stream = StreamOf({});
    ASSERT_EQ(line.Save(stream.Get(), nullptr), S_OK);
    const std::vector<uint8_t> bytes = AllBytes(stream.Get());
    CLineView back;
    ASSERT_EQ(back.Load(StreamOf(bytes).Get(), nullptr), S_OK);
    // 300 is 0x12C, so 0x2C or 44 comes back.
    EXPECT_EQ(back.level, 300 & 0xFF);

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CLineView partial;
        ASSERT_TRUE(FAILED(partial.Load(StreamOf({bytes.begin(), bytes.begin() + long(cut)}).Get(), nullptr))) << cut;
        // Offsets add up from the version byte: 1 + 16 for the type, 4 more for the line view ID
        // makes 21, and 16 more for the line GUID makes 37.
        EXPECT_EQ(partial.typeId == kTypeId, cut >= 17) << cut;
        EXPECT_EQ(partial.lineViewId, cut >= 21 ? 7 : 0) << cut;
        EXPECT_EQ(partial.lineId == kLineId, cut >= 37) << cut;
        // Every cut loses at least the last byte of the second cell, so no more than the first can
        // be complete.
        EXPECT_LE(partial.cellViews.size(), 1u) << cut;
    }

    // A hostile cell count fails before anything is sized from it.
    std::vector<uint8_t> hostile = bytes;
    // The two-byte cell count stands directly before the cell records, which close the line view
    // record. It is found by counting back from the end, so the size of the grid record does not
    // matter.
    const size_t countAt = bytes.size() - CellBytes(WrappedCell()).size() - CellBytes(SCellView()).size() - 2;
    hostile[countAt] = hostile[countAt + 1] = 0xFF;
    CLineView refused;
    EXPECT_EQ(refused.Load(StreamOf(hostile).Get(), nullptr), E_FAIL);
}

TEST(LineView, RowsBeyondTheRecordsCountsAreNotWritten)
{
    CLineView line;
    // One more than the 65535 a two-byte count can hold. The refusal must come before the first
    // byte is written, so that no half record stays in the stream.
    line.cellViews.resize(0x10000);
    auto stream = StreamOf({});
    EXPECT_EQ(line.Save(stream.Get(), nullptr), E_FAIL);
    EXPECT_TRUE(AllBytes(stream.Get()).empty());
}

TEST(ModelLookups, LineAndCellViewsFromTheFrontAndTheBack)
{
    CMasterView master;
    EXPECT_TRUE(master.usesDataCache);
    EXPECT_TRUE(master.changed);
    // Entries 0 and 3 share a GUID, and the loop below gives entries 1 and 3 the ID 2. Searches
    // from the front and from the back therefore have different answers to find.
    const GUID ids[] = {GUID{}, kLineId, kTypeId, GUID{}};
    for (int i = 0; i < 4; ++i) {
        auto line = std::make_unique<CLineView>();
        line->lineViewId = i < 3 ? i + 1 : 2;
        line->lineId = ids[i];
        master.lineViews.push_back(std::move(line));
    }
    EXPECT_EQ(master.IndexOfLineView(GUID{}), 0);
    EXPECT_EQ(master.LastIndexOfLineView(GUID{}), 3);
    EXPECT_EQ(master.IndexOfLineViewByID(2), 1);
    EXPECT_EQ(master.LastIndexOfLineViewByID(2), 3);
    EXPECT_EQ(master.FindLineView(kTypeId), master.lineViews[2].get());
    // With a single match both directions agree.
    EXPECT_EQ(master.FindLastLineViewByID(1), master.lineViews[0].get());
    EXPECT_EQ(master.IndexOfLineView(kv::MakeGuid("00000000-0000-0000-0000-000000000001")), -1);
    EXPECT_EQ(master.FindLineViewByID(99), nullptr);
    EXPECT_EQ(master.GetLineViewCount(), 4);

    CLineView line = SampleLineView();
    // The result points into the cellViews vector itself, so it does not survive an insertion that
    // makes the vector reallocate.
    EXPECT_EQ(line.FindCellView(3), &line.cellViews[0]);
    // -1 is searched for like any other ID and finds the cell that was never given one.
    EXPECT_EQ(line.FindCellView(-1), &line.cellViews[1]);
    EXPECT_EQ(line.IndexOfCellViewByDataCell(-1), 1);
    EXPECT_EQ(line.FindCellViewByDataCell(12), &line.cellViews[0]);
    EXPECT_EQ(line.FindCellView(4), nullptr);
}

TEST(ModelLookups, FontCacheAnswersZeroOutsideIt)
{
    CFontCache fonts;
    FontRecord bold{};
    // One byte that is not zero sets this record apart from the empty one, which the cache must
    // not claim to hold.
    bold[16] = 0xBC;
    EXPECT_EQ(fonts.Add(bold), 0);
    EXPECT_EQ(fonts.Find(bold), 0);
    EXPECT_EQ(fonts.Find(FontRecord{}), -1);
    EXPECT_EQ(fonts.Get(0), bold);
    // Index 1 is just past the single entry. Since Get answers with a zero record here, a caller
    // cannot tell a bad index from a stored zero record.
    EXPECT_EQ(fonts.Get(1), FontRecord{});
    EXPECT_EQ(fonts.Get(-1), FontRecord{});
}

}  // namespace
}  // namespace tavrin::model::test
