// The stream forms of the network view types (FORMATS.md): one record at the
// stream's position, as the type infos' Load and Save use them, and the
// manager's stream "NetViewFrm" with its three counted lists.
#pragma once

#include "types/NetViewTypes.h"

#include "common/ByteIO.h"

#include <kvstorage/storage.h>

namespace nodrel {

// No stored text comes near this many bytes; a longer count is damage.
inline constexpr uint32_t kMaxTextBytes = 0x100000;

// common's ByteReader over a stream with the two fields of this library's
// formats that it has no form for (the byte-counted text and the count
// checked against the stream), keeping the first failure: the stream's
// error, or E_FAIL for a read cut short and for a count or length the format
// cannot hold. Counts are checked against what the stream still holds before
// anything is made for them.
class CNetStreamReader : public common::ByteReader {
public:
    explicit CNetStreamReader(IStream* stream) noexcept : common::ByteReader(stream), m_stream(stream) {}

    // A counted text: the byte count n (0 null, else 2 x length + 2), then the
    // UTF-16LE units and a zero unit. The field is emptied (null) first. An
    // odd n, n = 1 or n over kMaxTextBytes fails with E_FAIL; text bytes that
    // cannot be read move the stream back 4 bytes from where the read left it.
    bool Text(NetText& field);
    // A count of items of at least minItemBytes each: negative, or more than
    // the rest of the stream can hold, fails with E_FAIL.
    bool Count(int32_t& n, ULONG minItemBytes) noexcept;

    // The first failure, a read cut short (common's STG_E_READFAULT) as E_FAIL.
    HRESULT Status() const noexcept
    {
        const HRESULT status = common::ByteReader::Status();
        return status == STG_E_READFAULT ? E_FAIL : status;
    }

private:
    IStream* m_stream;
};

// The smallest stored size of each record (all texts null, no cell views).
inline constexpr ULONG kMinFormViewBytes = 1 + 16 + 4 + 5 * 16 + 3 * 4;
inline constexpr ULONG kMinObjectViewBytes = 4 + 5 * 16 + 3 * 4;
inline constexpr ULONG kCellViewBytes = 9 * 4;
inline constexpr ULONG kMinLinkViewBytes = 4 + 5 * 16 + 2 * 4 + 3 * 4;

// One record at the stream's position. A reader stops at the first failure
// and answers it; the fields read until then stay read.
void WriteFormViewType(common::ByteWriter& out, const CFormNetViewTypeData& type);
HRESULT ReadFormViewType(CNetStreamReader& in, CFormNetViewTypeData& type);
void WriteObjectViewType(common::ByteWriter& out, const CObjectNetViewTypeData& type);
// Empties the cell list before reading its count.
HRESULT ReadObjectViewType(CNetStreamReader& in, CObjectNetViewTypeData& type);
// The stream form keeps no font, colours or alignment: a cell view read back
// is black on white, centred, with an all-zero font.
void WriteCellView(common::ByteWriter& out, const CObjectCellNetViewTypeData& cell);
HRESULT ReadCellView(CNetStreamReader& in, CObjectCellNetViewTypeData& cell);
void WriteLinkViewType(common::ByteWriter& out, const CLinkNetViewTypeData& type);
HRESULT ReadLinkViewType(CNetStreamReader& in, CLinkNetViewTypeData& type);

// The manager's stream: F and the form view types, O and the object view
// types, L and the link view types. Saving stops at the first failing write.
HRESULT SaveNetViewTypes(IStream* stream, const CNetViewTypeSet& types) noexcept;
// Each list is emptied once its count was read, then takes every record read
// whole; the first failure ends loading, so a list whose count was not yet
// read keeps its old types.
HRESULT LoadNetViewTypes(IStream* stream, CNetViewTypeSet& types) noexcept;

}  // namespace nodrel
