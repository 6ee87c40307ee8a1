/*
 * Parses the line records of an estimate, from memory or from a stream, and keeps the few expense
 * fields the converter wants. A record does not tell its length, so unwanted fields must be
 * consumed exactly too, or the next record starts at the wrong byte. ReadCount comes first, then
 * Read once for each record; the marker picks the layout, and the layout walks the data object,
 * cells and trailing blocks. The helpers do not return errors: they mark m_in as failed, fields
 * then read as zero, loops stop, and Read turns that state into a verdict.
 */
#include "model/LineRecordReader.h"

#include "common/Numeric.h"

#include <kvcom/guid.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace pellix {

namespace {

constexpr int32_t kCurrentLayout = -1;

// Flags F of the older layout.
enum OlderFlags : uint16_t {
    // Without this block the row, column and cell counts stay zero: a grid then takes only 8 bytes
    // and no cell is read.
    kHeaderBlock = 0x0001,
    kGrid = 0x0002,
    kTwoBlobs = 0x0004,
    kCellBlock104 = 0x0008,
    kCellBlob = 0x0010,
    kFixedBlockObject = 0x0040,
    kTrailingInt = 0x0100,
    kCellTwoInts = 0x0200,
    kCellTyped = 0x0400,
    kCell16 = 0x0800,
    kTrailing16 = 0x1000,
    kSecondObject = 0x2000,
    // Announces no part of its own; it widens the grid entries from 2 to 4 bytes and has no effect
    // without kGrid.
    kWideGrid = 0x4000,
    kExtendedFlags = 0x8000,
};
// Flags G of the older layout.
enum OlderExtendedFlags : uint32_t {
    kCellList = 0x01,
    kCommonObjectV1 = 0x02,
    kCommonObjectV3 = 0x04,
    kLengths = 0x08,
    kShortHeader = 0x10,  // also: the trailing list of self-counted entries
    // Like kWideGrid a modifier: the entries of kCellList take 16 bytes instead of 12.
    kWideCellList = 0x20,
};

// In both header sizes the row count starts 22 bytes before the end: 140 - 118 and 212 - 190.
constexpr size_t kShortHeaderSize = 140;
constexpr size_t kLongHeaderSize = 212;
constexpr size_t kFixedBlockSize = 1728;

// Data-object kinds.
enum ObjectKind : int32_t { kKind1 = 1, kKind2 = 2, kKind3 = 3, kExpenseKind = 4, kLengthsKind = 5 };

// Capacities of the expense texts, in UTF-16 units.
constexpr size_t kCodeCapacity = 50;
// A capacity limits what is kept, not what is read: Text consumes a longer text in full.
constexpr size_t kNameCapacity = 512;
constexpr size_t kUnitCapacity = 50;
constexpr size_t kItemCodeCapacity = 20;
// The three material capacities' companions, the item code and unit included, serve the machine
// list as well.
constexpr size_t kMaterialNameCapacity = 256;
constexpr size_t kMaterialUnitCapacity = 49;
constexpr size_t kLabourNameCapacity = 128;
constexpr size_t kLabourUnitCapacity = 45;

// The cell types a line may hold, by the layout of their value.
enum class CellValueLayout { Text, Int, RealTwoInts, RealVersioned, GuidText, IntsBlob, RealThreeInts, Composite };

struct CellType {
    GUID type;
    CellValueLayout layout;
};

// The data carry no length for a cell value, so a type missing from this table cannot be skipped
// and ends the reading.
constexpr CellType kCellTypes[] = {
    {kv::MakeGuid("6B23EC27-8230-11D4-87DE-0050044AA744"), CellValueLayout::Text},
    {kv::MakeGuid("6A137E39-733C-11D4-87CA-0050044AA744"), CellValueLayout::Int},
    {kv::MakeGuid("D73EF32D-3D41-4E14-AA37-8470C3A0323F"), CellValueLayout::Int},
    {kv::MakeGuid("A5D5994C-6E98-11D4-A1CC-005004806C81"), CellValueLayout::RealTwoInts},
    {kv::MakeGuid("6B23EC2D-8230-11D4-87DE-0050044AA744"), CellValueLayout::RealVersioned},
    {kv::MakeGuid("A1BE0B37-E2DD-11D4-8863-0050044AA744"), CellValueLayout::GuidText},
    {kv::MakeGuid("871A8314-E608-11D4-8864-0050044AA744"), CellValueLayout::Int},
    {kv::MakeGuid("4FFFC394-FB31-11D4-887D-0050044AA744"), CellValueLayout::IntsBlob},
    {kv::MakeGuid("1A2E275B-32FB-11D5-A2E2-005004806C81"), CellValueLayout::RealThreeInts},
    {kv::MakeGuid("DD2C2514-393E-11D5-A2F3-005004806C81"), CellValueLayout::Composite},
};

// The versioned real keeps three bytes after it from this version on.
constexpr int32_t kThreeByteTailVersion = 0x03010001;
// As the first byte of a composite value this selects the extended form; any other byte belongs to
// the plain form.
constexpr uint8_t kCompositeExtended = 0xFF;

// Put together byte by byte, so neither the alignment in the block nor the byte order of the
// machine matters.
uint32_t Le32(const uint8_t* p) noexcept
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) noexcept
{
    return uint16_t(p[0] | p[1] << 8);
}

// Compares with the tolerance of IsNearlyEqual, so rounding residue in a stored amount does not
// count as a value.
bool IsZero(double v) noexcept
{
    return common::IsNearlyEqual(v, 0.0);
}

}  // namespace

// Whether a cache is given changes the format expected: with one, the current layout holds
// two-byte indexes for fonts and cell types; without one, a 60-byte font record and a 16-byte
// GUID.
LineRecordReader::LineRecordReader(std::span<const uint8_t> data, ::IDataCache* cache) noexcept
    : m_in(data), m_cache(cache)
{
}

// The stream is kept beside m_in because OptionalByte has to read from it directly.
LineRecordReader::LineRecordReader(IStream* data, ::IDataCache* cache) noexcept
    : m_in(data), m_stream(data), m_cache(cache)
{
}

// A negative count is a failure too: Count marks m_in and answers 0.
bool LineRecordReader::ReadCount(uint32_t& count) noexcept
{
    count = Count();
    return m_in.Ok();
}

// Resets the expense, so the caller may reuse one object. After Plain it may still hold the fields
// of a position that ExpenseRecord turned down; only the verdict Expense makes it meaningful.
RecordVerdict LineRecordReader::Read(VsoExpense& expense)
{
    m_carriesExpense = false;
    expense = VsoExpense{};
    // If the marker cannot be read it comes back as 0 and the older layout runs on zeros, which
    // reads nothing and ends in Damaged.
    const int32_t marker = I32();
    if (marker == kCurrentLayout)
        ReadCurrentLayout(expense);
    else
        ReadOlderLayout(expense);
    // Tested before Ok() because CellValue also fails m_in; in the other order an unknown type
    // would be reported as Damaged.
    if (m_unknownCellType)
        return RecordVerdict::UnknownCellType;
    if (!m_in.Ok())
        return RecordVerdict::Damaged;
    return m_carriesExpense ? RecordVerdict::Expense : RecordVerdict::Plain;
}

// ---------------------------------------------------------------------------
// Layouts.

void LineRecordReader::ReadOlderLayout(VsoExpense& expense)
{
    // The parts follow in the order of the tests below, which is not the order of the bits.
    const uint16_t f = U16();
    const uint32_t g = (f & kExtendedFlags) ? uint32_t(I32()) : 0;
    uint32_t rows = 0, columns = 0, cells = 0;
    if (f & kHeaderBlock) {
        std::array<uint8_t, kLongHeaderSize> header{};
        const bool shortHeader = g & kShortHeader;
        const size_t at = shortHeader ? 118 : 190;
        // On a failed read the counts stay zero, so nothing below is sized from a half-filled
        // header.
        if (m_in.Raw(header.data(), shortHeader ? kShortHeaderSize : kLongHeaderSize)) {
            rows = Le16(&header[at]);
            columns = Le16(&header[at + 2]);
            cells = Le16(&header[at + 4]);
        }
    }
    if (f & kGrid) {
        // With 2 rows and 3 columns the grid takes 12 + 16 + 12 = 40 bytes, or 52 with wide
        // entries. The products are 64-bit, as 65535 times 65535 entries of 4 bytes do not fit
        // into 32.
        Skip(uint64_t(rows + 1) * 4);
        Skip(uint64_t(columns + 1) * 4);
        Skip(uint64_t(rows) * columns * ((f & kWideGrid) ? 4 : 2));
    }
    if (f & kTwoBlobs)
        for (int i = 0; i < 2; ++i)
            Skip(Count());

    // At most one data object is read, the first that matches in this order. Only the two common
    // forms can deliver an expense, and their flags lie in G, so kExtendedFlags is needed for
    // that.
    if (g & kCommonObjectV3)
        CommonDataObject(3, expense);
    else if (g & kCommonObjectV1)
        CommonDataObject(1, expense);
    else if (f & kSecondObject)
        SecondDataObject();
    else if (f & kFixedBlockObject)
        FixedBlockDataObject();

    // The flags hold for the whole record, so each cell has the same parts in the same order.
    for (uint32_t i = 0; i < cells && m_in.Ok(); ++i) {
        if (f & kCellBlock104)
            Skip(104);
        if (f & kCellBlob) {
            // Zero or a negative length means no blob here, whereas Count would treat a negative
            // one as damage.
            const int32_t length = I32();
            if (length > 0)
                Skip(uint32_t(length));
        }
        if (f & kCellTwoInts)
            Skip(8);
        if (f & kCellTyped)
            CellValue(Guid());
        if (f & kCell16)
            Skip(16);
        if (g & kCellList)
            Skip(uint64_t(Count()) * ((g & kWideCellList) ? 16 : 12));
    }
    if (f & kTrailingInt)
        Skip(4);
    if (f & kTrailing16)
        Skip(16);
    if (g & kLengths)
        LengthsBlock();
    if (g & kShortHeader) {
        const uint32_t entries = Count();
        for (uint32_t i = 0; i < entries && m_in.Ok(); ++i) {
            const uint32_t length = Count();  // counts its own four bytes
            // A length of 10 leaves 6 bytes to skip and 4 is an empty entry; anything less would
            // wrap around in the unsigned subtraction.
            if (length < 4)
                m_in.Fail(STG_E_DOCFILECORRUPT);
            else
                Skip(length - 4);
        }
    }
}

// Each Wide() call takes its own flag from the data, so the calls must keep their number and
// order. The flag says which of two sizes the part behind it has.
void LineRecordReader::ReadCurrentLayout(VsoExpense& expense)
{
    const uint8_t version = U8();
    Skip(Wide() ? 8 : 3);
    Skip(Wide() ? 12 : 4);
    // One flag governs all seven sizes, so it is taken before the loop. Only the first three are
    // used, but the other four have to be consumed as well.
    const bool wideSizes = Wide();
    uint32_t sizes[7] = {};
    for (uint32_t& size : sizes)
        size = wideSizes ? U16() : U8();
    const uint32_t rows = sizes[0], columns = sizes[1], cells = sizes[2];
    Skip(2 + 4);
    // With 2 rows and 3 columns, all narrow, these three parts take 6 + 8 + 6 = 20 bytes.
    Skip(uint64_t(rows + 1) * (Wide() ? 4 : 2));
    Skip(uint64_t(columns + 1) * (Wide() ? 4 : 2));
    Skip(uint64_t(rows) * columns * (Wide() ? 4 : 1));
    // The true makes a negative length mean an empty text instead of damage.
    Text(nullptr, 0, true);
    Text(nullptr, 0, true);
    if (Wide())
        CommonDataObject(version, expense);

    for (uint32_t i = 0; i < cells && m_in.Ok(); ++i) {
        Skip(Wide() ? 4 + 2 + 4 + 4 : 4);
        Skip(Wide() ? 5 * 2 : 5);
        Skip(8);
        Skip(m_cache ? 2 : 60);  // the font: an index into the cache's pool, or the record
        if (Wide())
            CellEntryType(m_cache != nullptr);
        // The flag is taken per entry, so narrow entries of 8 bytes and wide ones of 16 may mix in
        // one list.
        const uint32_t entries = Count();
        for (uint32_t k = 0; k < entries && m_in.Ok(); ++k)
            Skip(Wide() ? 16 : 2 + 1 + 4 + 1);
    }
    Skip(1);
    if (Wide())
        Skip(16);
    if (Wide())
        LengthsBlock();
    const uint16_t factors = U16();
    for (uint32_t i = 0; i < factors && m_in.Ok(); ++i)
        FactorRecord();
    uint8_t more = 0;
    // Data may end here without damage, and a byte other than 0 closes the record with no second
    // factor list. The version test keeps a version 1 record from eating the next record's first
    // byte; Ok() is tested first because OptionalByte can read the stream past a failed m_in.
    if (version > 1 && m_in.Ok() && OptionalByte(more) && more == 0) {
        Skip(8);
        Text(nullptr, 0, true);
        const uint16_t moreFactors = U16();
        for (uint32_t i = 0; i < moreFactors && m_in.Ok(); ++i)
            FactorRecord();
    }
}

// ---------------------------------------------------------------------------
// Data objects.

void LineRecordReader::CommonDataObject(int version, VsoExpense& expense)
{
    // Kinds 1 to 3 have a body only from version 3 on; before that the kind stands alone. A kind
    // not listed is taken to have no body either.
    switch (I32()) {
    case kKind1:
        if (version > 2) {
            Skip(4);
            Text(), Text(), Text();
            Skip(2 + 3 * 8 + 1);
        }
        break;
    case kKind2:
        if (version > 2) {
            Skip(4);
            Text(), Text(), Text();
            Skip(2 + 2 * 8);
        }
        break;
    case kKind3:
        if (version > 2) {
            Text(), Text(), Text();
            Skip(8 + 2 + 2 * 8);
        }
        break;
    case kExpenseKind:
        ExpenseRecord(version, expense);
        break;
    case kLengthsKind:
        LengthsBlock();
        break;
    default:
        break;
    }
}

// Reads one position in stored order. The version changes the items: materials have 4 more bytes
// before version 2, and labour has its first value only from version 2 on.
void LineRecordReader::ExpenseRecord(int version, VsoExpense& e)
{
    Text(&e.code, kCodeCapacity);
    Text(&e.name, kNameCapacity);
    Text();
    Text(&e.unit, kUnitCapacity);
    Skip(8);
    e.directCost = F64();
    e.workersWages = F64();
    e.machineCost = F64();
    e.operatorsWages = F64();
    e.materialsCost = F64();
    Skip(4 + 8);
    Text(), Text();
    Skip(8);
    // The three counts come together ahead of the nine values, while the lists follow after them,
    // so they are held until then.
    const uint32_t materials = Count();
    const uint32_t machines = Count();
    const uint32_t labour = Count();
    double q[9];
    for (double& v : q)
        v = F64();
    e.quantity = q[0];
    // A position with nothing but some of Q1-Q5, Q7, Q8 is not one. Its
    // resource lists are read all the same, so the record ends where it does.
    const bool valuesZero = IsZero(q[0]) && IsZero(e.directCost) && IsZero(e.workersWages) &&
                            IsZero(e.machineCost) && IsZero(e.operatorsWages) && IsZero(e.materialsCost) &&
                            IsZero(q[6]);
    const bool otherSet = !IsZero(q[1]) || !IsZero(q[2]) || !IsZero(q[3]) || !IsZero(q[4]) || !IsZero(q[5]) ||
                          !IsZero(q[7]) || !IsZero(q[8]);
    // The lists grow item by item instead of being reserved from the count, so a false count costs
    // no more memory than the data behind it can fill.
    for (uint32_t i = 0; i < materials && m_in.Ok(); ++i) {
        VsoResourceItem item;
        Skip(4);
        Text(&item.code, kItemCodeCapacity);
        Text(&item.name, kMaterialNameCapacity);
        Text(&item.unit, kMaterialUnitCapacity);
        if (version < 2)
            Skip(4);
        Skip(2);
        item.first = F64();
        item.second = F64();
        Skip(8);
        item.used = U8();
        e.materials.push_back(std::move(item));
    }
    for (uint32_t i = 0; i < machines && m_in.Ok(); ++i) {
        VsoResourceItem item;
        Skip(4);
        Text(&item.code, kItemCodeCapacity);
        Text(&item.name, kMaterialNameCapacity);
        Text(&item.unit, kMaterialUnitCapacity);
        Skip(2);
        item.first = F64();
        item.second = F64();
        e.machines.push_back(std::move(item));
    }
    for (uint32_t i = 0; i < labour && m_in.Ok(); ++i) {
        VsoResourceItem item;
        Text(&item.code, kItemCodeCapacity);
        Text(&item.name, kLabourNameCapacity);
        Text(&item.unit, kLabourUnitCapacity);
        if (version >= 2)
            item.first = F64();
        Skip(2);
        item.second = F64();
        Skip(8);
        e.labour.push_back(std::move(item));
    }
    // With all amounts zero and q[3] = 2 the record is no expense; with every value zero it still
    // is one, and so it is when q[6] alone is set.
    m_carriesExpense = !(valuesZero && otherSet);
}

// Consumes the object without keeping anything, so an expense stored in this form leaves the
// record Plain. The head has the sizes ExpenseRecord reads, but the items lack the two bytes after
// their texts.
void LineRecordReader::SecondDataObject()
{
    switch (I32()) {
    case kExpenseKind: {
        for (int i = 0; i < 4; ++i)
            Text();
        Skip(6 * 8 + 4 + 8);
        Text(), Text();
        Skip(8);
        const uint32_t materials = Count();
        const uint32_t machines = Count();
        const uint32_t labour = Count();
        Skip(9 * 8);
        for (uint32_t i = 0; i < materials && m_in.Ok(); ++i) {
            Skip(4);
            Text(), Text(), Text();
            Skip(3 * 8 + 1);
        }
        for (uint32_t i = 0; i < machines && m_in.Ok(); ++i) {
            Skip(4);
            Text(), Text(), Text();
            Skip(2 * 8);
        }
        for (uint32_t i = 0; i < labour && m_in.Ok(); ++i) {
            Text(), Text(), Text();
            Skip(2 * 8);
        }
        break;
    }
    case kLengthsKind:
        LengthsBlock();
        break;
    default:
        break;
    }
}

void LineRecordReader::FixedBlockDataObject()
{
    std::array<uint8_t, kFixedBlockSize> block{};
    if (!m_in.Raw(block.data(), block.size()))
        return;
    const int32_t kind = int32_t(Le32(&block[0]));
    if (kind == kExpenseKind) {
        // Each further item is another block of the same size: counts of 2, 1 and 0 skip 3 * 1728
        // = 5184 bytes. The sum is 64-bit, since three large counts would overflow 32 bits.
        uint64_t further = 0;
        for (size_t at : {1632, 1640, 1648}) {
            const int32_t count = int32_t(Le32(&block[at]));
            if (count < 0) {
                m_in.Fail(STG_E_DOCFILECORRUPT);
                return;
            }
            further += uint32_t(count);
        }
        Skip(further * kFixedBlockSize);
    } else if (kind == kLengthsKind) {
        for (size_t i = 0; i < 10; ++i) {
            // A nonzero word marks entry i as present and its length lies 40 bytes further: for i
            // = 2 at offsets 20 and 60. The length of an absent entry is ignored, even a negative
            // one.
            if (Le32(&block[12 + 4 * i]) == 0)
                continue;
            const int32_t length = int32_t(Le32(&block[52 + 4 * i]));
            if (length < 0) {
                m_in.Fail(STG_E_DOCFILECORRUPT);
                return;
            }
            Skip(uint32_t(length));
        }
    }
}

// ---------------------------------------------------------------------------
// Cells, factors and the blocks of ten lengths.

void LineRecordReader::CellEntryType(bool stored)
{
    if (!stored) {
        CellValue(Guid());
        return;
    }
    const uint16_t index = U16();
    // A failed read gives index 0, which could name a real entry of the pool, so the cache is not
    // asked then.
    if (!m_in.Ok())
        return;
    GUID type{};
    if (HRESULT hr = m_cache->GetGUID(index, &type); FAILED(hr)) {
        m_in.Fail(hr);
        return;
    }
    CellValue(type);
}

void LineRecordReader::CellValue(const GUID& type)
{
    // Without this test data that end inside the GUID would give a zero GUID and be reported as an
    // unknown cell type instead of damage.
    if (!m_in.Ok())
        return;
    const auto known = std::find_if(std::begin(kCellTypes), std::end(kCellTypes),
                                    [&](const CellType& t) { return t.type == type; });
    if (known == std::end(kCellTypes)) {
        m_unknownCellType = true;
        // The failure stops the loops over cells and entries; the flag set before it keeps the
        // reason for Read.
        m_in.Fail(E_FAIL);
        return;
    }
    switch (known->layout) {
    case CellValueLayout::Text:
        Text(nullptr, 0, true);
        break;
    case CellValueLayout::Int:
        Skip(4);
        break;
    case CellValueLayout::RealTwoInts:
        Skip(8 + 4 + 4);
        break;
    case CellValueLayout::RealVersioned: {
        Skip(8);
        const int32_t version = I32();
        Skip(version >= kThreeByteTailVersion ? 3 : 4);
        break;
    }
    case CellValueLayout::GuidText:
        Skip(16);
        Text(nullptr, 0, true);
        break;
    case CellValueLayout::IntsBlob:
        Skip(8);
        Skip(Count());
        break;
    case CellValueLayout::RealThreeInts:
        Skip(8 + 3 * 4);
        break;
    case CellValueLayout::Composite:
        if (U8() == kCompositeExtended) {
            // After 0xFF the value goes on only if this byte is 1; otherwise it ends here. Further
            // on, each flag equal to 1 brings 8 more bytes.
            if (U8() != 1)
                break;
            Skip(1);
            if (U8() == 1)
                Skip(8);
            Skip(2);
            if (U8() == 1)
                Skip(8);
            Text(nullptr, 0, true);
            Text(nullptr, 0, true);
        } else {
            // The first byte is already consumed, so 19 bytes remain before the text.
            Skip(3 + 8 + 4 + 4);
            Text(nullptr, 0, true);
        }
        break;
    }
}

void LineRecordReader::FactorRecord()
{
    Skip(2 + 8 + 1);
    Skip(Wide() ? 3 * 4 : 3);
    ShortText(), ShortText(), ShortText();
    const uint16_t mask = U16();
    // Each of the low eight bits brings 8 bytes, so a mask of 0x05 skips 16; the high bits are
    // ignored. The counter is 16 bits wide so that it can pass 0x80 and end the loop.
    for (uint16_t bit = 0x01; bit <= 0x80; bit <<= 1)
        if (mask & bit)
            Skip(8);
}

// All ten lengths stand before the first payload, so they are collected first and the payloads
// skipped afterwards in the same order.
void LineRecordReader::LengthsBlock()
{
    Skip(8);
    int32_t lengths[10];
    for (int32_t& length : lengths)
        length = I32();
    for (int32_t length : lengths) {
        if (length < 0) {
            m_in.Fail(STG_E_DOCFILECORRUPT);
            return;
        }
        Skip(uint32_t(length));
    }
}

// ---------------------------------------------------------------------------
// Fields.

uint8_t LineRecordReader::U8() noexcept
{
    uint8_t v = 0;
    return m_in.U8(v) ? v : 0;
}

uint16_t LineRecordReader::U16() noexcept
{
    uint16_t v = 0;
    return m_in.U16(v) ? v : 0;
}

int32_t LineRecordReader::I32() noexcept
{
    int32_t v = 0;
    return m_in.I32(v) ? v : 0;
}

double LineRecordReader::F64() noexcept
{
    // Raw bits: a field that is not used may hold anything.
    int64_t bits = 0;
    if (!m_in.I64(bits))
        return 0;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

GUID LineRecordReader::Guid() noexcept
{
    GUID g{};
    return m_in.Guid(g) ? g : GUID{};
}

// Values reach at most 2^31 - 1. After a negative one the answer is 0, so the caller's loop does
// not run.
uint32_t LineRecordReader::Count() noexcept
{
    const int32_t v = I32();
    if (v < 0) {
        m_in.Fail(STG_E_DOCFILECORRUPT);
        return 0;
    }
    return uint32_t(v);
}

// Reads the bytes away in pieces, 10000 as 4096, 4096 and 1808. A false length of any size
// therefore ends at the first piece the data cannot fill.
void LineRecordReader::Skip(uint64_t bytes) noexcept
{
    uint8_t scratch[4096];
    while (bytes && m_in.Ok()) {
        const size_t n = size_t(std::min<uint64_t>(bytes, sizeof scratch));
        m_in.Raw(scratch, n);
        bytes -= n;
    }
}

// The stored length counts UTF-16 units, not bytes. For an empty text or a failure `keep` is left
// as it was. A code of 60 units with a capacity of 50 reads 50 and skips the other 20 bytes.
void LineRecordReader::Text(std::u16string* keep, size_t capacity, bool whenPositive)
{
    const int32_t stored = I32();
    if (stored <= 0) {
        if (stored < 0 && !whenPositive)
            m_in.Fail(STG_E_DOCFILECORRUPT);
        return;
    }
    const uint32_t units = uint32_t(stored);
    if (!keep) {
        Skip(uint64_t(units) * 2);
        return;
    }
    // The whole text is read; what the field holds is its first `capacity`
    // units, up to the first null.
    const uint32_t kept = uint32_t(std::min<size_t>(units, capacity));
    std::u16string text(kept, u'\0');
    for (char16_t& c : text)
        c = char16_t(U16());
    Skip(uint64_t(units - kept) * 2);
    if (!m_in.Ok())
        return;
    // Without a null find gives npos, and the minimum leaves the text whole.
    text.resize(std::min(text.size(), text.find(u'\0')));
    *keep = std::move(text);
}

// The length is a single byte, so at most 510 bytes follow.
void LineRecordReader::ShortText() noexcept
{
    Skip(uint64_t(U8()) * 2);
}

// Tries for one byte without turning the end of the data into a failure. On a stream it goes round
// m_in, which is right only as long as m_in has not read ahead of the fields it handed out.
bool LineRecordReader::OptionalByte(uint8_t& b) noexcept
{
    if (m_stream) {
        ULONG got = 0;
        return SUCCEEDED(m_stream->Read(&b, 1, &got)) && got == 1;
    }
    if (m_in.AtEnd())
        return false;
    return m_in.U8(b);
}

}  // namespace pellix
