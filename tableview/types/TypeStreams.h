// The stream form of the table view's type records (FORMATS.md): the
// streams "TblViewMst" and "TblViewFrm" of the type manager's storage, the
// Load and Save of the type-info objects and the type clipboard blocks.
// Readers check every count and length beside its read and fail at the first
// short or damaged field, keeping what was read before it.
#pragma once

#include "TypeRecords.h"

#include "common/ByteIO.h"

#include <kvstorage/storage.h>

namespace tavrin::types {

// The longest string field a reader accepts, in bytes.
inline constexpr uint32_t kMaxStringFieldBytes = 0x100000;
// The only form view record version written.
inline constexpr uint8_t kFormRecordVersion = 3;

void WriteRecord(common::ByteWriter& out, const CCellTblViewTypeData& cell);
void WriteRecord(common::ByteWriter& out, const CLineTblViewTypeData& line);
void WriteRecord(common::ByteWriter& out, const CMasterTblViewTypeData& master);
void WriteRecord(common::ByteWriter& out, const CGuiDescriptionData& gui);
void WriteRecord(common::ByteWriter& out, const CFormTblViewTypeData& form);

// Each answers the first failure of the source, or E_FAIL for a value the
// format refuses (a string length of 1, odd or over the limit; a negative
// count; an unknown form record version).
HRESULT ReadRecord(common::ByteReader& in, CCellTblViewTypeData& cell);
HRESULT ReadRecord(common::ByteReader& in, CLineTblViewTypeData& line);
HRESULT ReadRecord(common::ByteReader& in, CMasterTblViewTypeData& master);
HRESULT ReadRecord(common::ByteReader& in, CGuiDescriptionData& gui);
HRESULT ReadRecord(common::ByteReader& in, CFormTblViewTypeData& form);

// A record into or out of a stream at its position.
template <class Record>
HRESULT WriteStream(IStream* stream, const Record& record) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    return common::Guarded([&] {
        WriteRecord(out, record);
        return out.Status();
    });
}
template <class Record>
HRESULT ReadStream(IStream* stream, Record& record) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteReader in(stream);
    return common::Guarded([&] { return ReadRecord(in, record); });
}

// A counted list of records: int32 count, then the records. Reading empties
// the list and appends each record read whole.
template <class Record>
void WriteList(common::ByteWriter& out, const std::vector<std::shared_ptr<Record>>& list)
{
    out.I32(int32_t(list.size()));
    for (const auto& item : list)
        WriteRecord(out, *item);
}
HRESULT ReadCount(common::ByteReader& in, int32_t& count);
template <class Record, class Make>
HRESULT ReadList(common::ByteReader& in, std::vector<std::shared_ptr<Record>>& list, Make make)
{
    int32_t count = 0;
    if (HRESULT hr = ReadCount(in, count); FAILED(hr))
        return hr;
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::shared_ptr<Record> item = make();
        if (HRESULT hr = ReadRecord(in, *item); FAILED(hr))
            return hr;
        list.push_back(std::move(item));
    }
    return S_OK;
}

// The manager's two streams.
HRESULT WriteTypeStreams(IStorage* storage, const TypeSet& types) noexcept;
// Reads "TblViewFrm" then "TblViewMst"; a stream that does not open answers
// its error, with the lists as far as they were read.
HRESULT ReadTypeStreams(IStorage* storage, TypeSet& types) noexcept;

inline constexpr const char16_t* kMasterStream = u"TblViewMst";
inline constexpr const char16_t* kFormStream = u"TblViewFrm";

}  // namespace tavrin::types
