// LineRecordReader: one line record of a Vessora calculation's line data,
// read field by field in either of its two layouts, keeping only the
// estimate position (expense) the record may carry (FORMATS.md, "Line
// records"). Every count and length is checked as it is read; the source is
// a buffer in memory or a stream.
#pragma once

#include "common/ByteIO.h"

#include "idl/QMDataSetLibrary.h"

#include <kvstorage/storage.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellix {

// A resource of an expense. first and second are "Price" and "Cost" for
// labour, "Price" and "Rate" for machines and materials; used is the
// materials' flag byte.
struct VsoResourceItem {
    std::u16string code;
    std::u16string name;
    std::u16string unit;
    double first = 0;
    double second = 0;
    uint8_t used = 0;
};

// An estimate position as a line record carries it.
struct VsoExpense {
    std::u16string code;
    std::u16string name;
    std::u16string unit;
    double quantity = 0;
    double directCost = 0;
    double workersWages = 0;
    double machineCost = 0;
    double operatorsWages = 0;
    double materialsCost = 0;
    std::vector<VsoResourceItem> labour;
    std::vector<VsoResourceItem> machines;
    std::vector<VsoResourceItem> materials;
};

// What reading one record found.
enum class RecordVerdict {
    Plain,            // read whole, no expense
    Expense,          // read whole, the expense filled
    UnknownCellType,  // a cell of a type the format does not know: reading stops
    Damaged,          // a count, length or read failed: Status() tells which
};

class LineRecordReader {
public:
    // `cache` is the master's data cache, or null when it has none: it
    // decides whether fonts and cell types are stored as indices.
    LineRecordReader(std::span<const uint8_t> data, ::IDataCache* cache) noexcept;
    LineRecordReader(IStream* data, ::IDataCache* cache) noexcept;
    // The reader keeps a view of the buffer: never one of a temporary.
    LineRecordReader(std::vector<uint8_t>&&, ::IDataCache*) = delete;

    // Reads the record count of line data.
    bool ReadCount(uint32_t& count) noexcept;
    // Reads the next record; `expense` is filled when the verdict says so.
    RecordVerdict Read(VsoExpense& expense);
    // The failure that made a record Damaged: the source's own answer,
    // STG_E_READFAULT for data that end inside a record, STG_E_DOCFILECORRUPT
    // for a count or length the format cannot hold.
    HRESULT Status() const noexcept { return m_in.Status(); }
    // Every byte of a buffer read and nothing failed.
    bool AtEnd() const noexcept { return m_in.AtEnd(); }

private:
    // The layouts and their parts.
    void ReadOlderLayout(VsoExpense& expense);
    void ReadCurrentLayout(VsoExpense& expense);
    void CommonDataObject(int version, VsoExpense& expense);
    void ExpenseRecord(int version, VsoExpense& expense);
    void SecondDataObject();
    void FixedBlockDataObject();
    void CellEntryType(bool stored);
    void CellValue(const GUID& type);
    void FactorRecord();
    void LengthsBlock();

    // Fields. Once a read failed every later one reads zero and does nothing.
    uint8_t U8() noexcept;
    uint16_t U16() noexcept;
    int32_t I32() noexcept;
    double F64() noexcept;
    GUID Guid() noexcept;
    // A width byte: false for narrow, true for wide.
    bool Wide() noexcept { return U8() != 0; }
    // A count or length that may not be negative.
    uint32_t Count() noexcept;
    void Skip(uint64_t bytes) noexcept;
    // A text: int32 count, then the units. `whenPositive`: a count of 0 or
    // less is an empty text (otherwise a negative count is damage). Kept up
    // to `capacity` units and cut at the first null when `keep` is given.
    void Text(std::u16string* keep = nullptr, size_t capacity = 0, bool whenPositive = false);
    void ShortText() noexcept;
    // The byte after a record that only some records have: false, without
    // failing, when the data end before it.
    bool OptionalByte(uint8_t& b) noexcept;

    common::ByteReader m_in;
    IStream* m_stream = nullptr;
    ::IDataCache* m_cache = nullptr;
    bool m_unknownCellType = false;
    bool m_carriesExpense = false;
};

}  // namespace pellix
