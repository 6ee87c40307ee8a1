// Stream forms of the network view types, field by field in the order of
// FORMATS.md.
#include "types/NetViewTypeStreams.h"

#include "common/Guarded.h"
#include "common/StreamLength.h"

#include <algorithm>
#include <optional>

namespace nodrel {

using common::ByteWriter;

namespace {

// Opens each form view record; the object and link records have no version byte.
constexpr uint8_t kFormViewVersion = 1;

// The colours and alignment a cell view read from a stream gets: the stream
// form does not keep them.
constexpr uint32_t kStreamCellBack = 0xFFFFFF;
constexpr uint32_t kStreamCellText = 0;

// Null and empty stay apart: null is the count 0 alone, an empty text the count 2 and a zero unit.
// "ab" gives the count 6, two units and the zero. No write is checked here, because the writer
// keeps its failure for Status.
void WriteText(ByteWriter& out, const NetText& text)
{
    if (!text) {
        out.U32(0);
        return;
    }
    out.U32(uint32_t(text->size() * 2 + 2));
    for (char16_t c : *text)
        out.U16(uint16_t(c));
    out.U16(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// CNetStreamReader

bool CNetStreamReader::Text(NetText& field)
{
    field.reset();
    uint32_t n = 0;
    if (!U32(n))
        return false;
    if (n == 0)
        return true;
    // The smallest count that passes is 2, an empty text: one unit is read and then taken off
    // again as the terminator.
    if (n == 1 || n % 2 != 0 || n > kMaxTextBytes)
        return Fail(E_FAIL);
    // The text grows as its bytes arrive, so a stream cut short allocates no
    // more than it held.
    constexpr ULONG kPiece = 4096;
    std::u16string units;
    // Counts units, not bytes: n = 6 gives 3 units. A piece is at most 4096 units, so one read
    // asks for at most 8192 bytes.
    for (uint32_t left = n / 2; left;) {
        const ULONG k = std::min<ULONG>(left, kPiece);
        const size_t at = units.size();
        units.resize(at + k);
        if (!Raw(units.data() + at, k * 2)) {
            LARGE_INTEGER back{};
            back.QuadPart = -4;
            m_stream->Seek(back, STREAM_SEEK_CUR, nullptr);
            return false;
        }
        left -= k;
    }
    units.pop_back();  // the terminating zero
    field = std::move(units);
    return true;
}

bool CNetStreamReader::Count(int32_t& n, ULONG minItemBytes) noexcept
{
    if (!I32(n))
        return false;
    if (n < 0)
        return Fail(E_FAIL);
    // A count of zero needs no room, so the stream is not asked. When the stream cannot tell what
    // is left, the count is let through, and a false one fails later, when the items are read.
    const std::optional<uint64_t> left = n == 0 ? std::nullopt : common::BytesLeft(m_stream);
    // The product is taken in 64 bits, where the largest int32 count times the item size cannot
    // overflow. Three cell views of 36 bytes, for example, need 108 bytes left.
    return !left || uint64_t(n) * minItemBytes <= *left || Fail(E_FAIL);
}

// ---------------------------------------------------------------------------
// Records

void WriteFormViewType(ByteWriter& out, const CFormNetViewTypeData& type)
{
    // With a null name the record takes 1 + 16 + 4 + 5 * 16 + 3 * 4 = 113 bytes, which is
    // kMinFormViewBytes. A field added here has to be added to that sum and to the reader, or good
    // lists may be refused.
    out.U8(kFormViewVersion);
    out.Guid(type.typeID);
    WriteText(out, type.name);
    out.Guid(type.clsid);
    out.Guid(type.dataFormTypeID);
    out.Guid(type.dataMasterTypeID);
    out.Guid(type.objectTypeID);
    out.Guid(type.linkTypeID);
    out.I32(type.paperLength);
    out.I32(type.paperWidth);
    out.I32(type.paperOrientation);
}

HRESULT ReadFormViewType(CNetStreamReader& in, CFormNetViewTypeData& type)
{
    uint8_t version = 0;  // read and not looked at
    // The chain stops at the first failing field. Its value is dropped, since the reader remembers
    // the failure and Status answers it.
    in.U8(version) && in.Guid(type.typeID) && in.Text(type.name) && in.Guid(type.clsid) &&
        in.Guid(type.dataFormTypeID) && in.Guid(type.dataMasterTypeID) && in.Guid(type.objectTypeID) &&
        in.Guid(type.linkTypeID) && in.I32(type.paperLength) && in.I32(type.paperWidth) &&
        in.I32(type.paperOrientation);
    return in.Status();
}

// Nine fields of four bytes, 36 in all, as kCellViewBytes says. Colours and alignment keep their
// places in the record even though reading does not take them over.
void WriteCellView(ByteWriter& out, const CObjectCellNetViewTypeData& cell)
{
    out.U32(cell.backColor);
    out.U32(cell.textColor);
    out.I32(cell.dataCellID);
    out.I32(cell.h);
    out.I32(cell.textAlign);
    out.I32(cell.viewCellID);
    out.I32(cell.w);
    out.I32(cell.x);
    out.I32(cell.y);
}

HRESULT ReadCellView(CNetStreamReader& in, CObjectCellNetViewTypeData& cell)
{
    // The stored colours and alignment are read into locals just to step over them; the fixed
    // values are set once the whole record was read.
    uint32_t back = 0, text = 0;
    int32_t align = 0;
    if (in.U32(back) && in.U32(text) && in.I32(cell.dataCellID) && in.I32(cell.h) && in.I32(align) &&
        in.I32(cell.viewCellID) && in.I32(cell.w) && in.I32(cell.x) && in.I32(cell.y)) {
        cell.backColor = kStreamCellBack;
        cell.textColor = kStreamCellText;
        cell.textAlign = int32_t(CellTextAlign::Centre);
        cell.font = {};
    }
    return in.Status();
}

void WriteObjectViewType(ByteWriter& out, const CObjectNetViewTypeData& type)
{
    WriteText(out, type.name);
    out.Guid(type.dataMasterTypeID);
    out.Guid(type.objectPropID);
    out.Guid(type.typeID);
    out.Guid(type.dataFormTypeID);
    out.Guid(type.dataLineTypeID);
    out.I32(type.idCellID);
    out.I32(type.nameCellID);
    // The count has to come right before the cells, since the reader checks it against the bytes
    // that follow.
    out.I32(int32_t(type.cells.size()));
    for (const CellViewPtr& cell : type.cells)
        WriteCellView(out, *cell);
}

HRESULT ReadObjectViewType(CNetStreamReader& in, CObjectNetViewTypeData& type)
{
    if (!(in.Text(type.name) && in.Guid(type.dataMasterTypeID) && in.Guid(type.objectPropID) &&
          in.Guid(type.typeID) && in.Guid(type.dataFormTypeID) && in.Guid(type.dataLineTypeID) &&
          in.I32(type.idCellID) && in.I32(type.nameCellID)))
        return in.Status();
    // A failure in the fields above returns earlier and leaves the old cells in place.
    type.cells.clear();
    int32_t count = 0;
    if (!in.Count(count, kCellViewBytes))
        return in.Status();
    for (int32_t i = 0; i < count; ++i) {
        auto cell = std::make_shared<CObjectCellNetViewTypeData>();
        // A cell that fails is not added; those read before it stay in the list.
        KV_TRY(ReadCellView(in, *cell));
        type.cells.push_back(std::move(cell));
    }
    return S_OK;
}

void WriteLinkViewType(ByteWriter& out, const CLinkNetViewTypeData& type)
{
    WriteText(out, type.name);
    out.Guid(type.dataFormTypeID);
    out.Guid(type.dataMasterTypeID);
    out.Guid(type.linkPropID);
    out.Guid(type.typeID);
    out.Guid(type.dataLineTypeID);
    WriteText(out, type.beginID);
    WriteText(out, type.endID);
    out.I32(type.beginCellID);
    out.I32(type.endCellID);
    out.I32(type.statusCellID);
}

HRESULT ReadLinkViewType(CNetStreamReader& in, CLinkNetViewTypeData& type)
{
    // These two cell IDs are not in the stream, so they get their constants here, before any read
    // can fail.
    type.linkTypeCellID = kLinkTypeCell;
    type.flagCellID = kLinkFlagCell;
    in.Text(type.name) && in.Guid(type.dataFormTypeID) && in.Guid(type.dataMasterTypeID) &&
        in.Guid(type.linkPropID) && in.Guid(type.typeID) && in.Guid(type.dataLineTypeID) && in.Text(type.beginID) &&
        in.Text(type.endID) && in.I32(type.beginCellID) && in.I32(type.endCellID) && in.I32(type.statusCellID);
    return in.Status();
}

// ---------------------------------------------------------------------------
// "NetViewFrm"

namespace {

// The same shape for all three lists: the count, then the records one after another. The write
// function is a parameter, so the record forms above serve both single records and lists.
template <class Record, class Write>
void WriteList(ByteWriter& out, const std::vector<std::shared_ptr<Record>>& list, Write write)
{
    out.I32(int32_t(list.size()));
    for (const auto& record : list)
        write(out, *record);
}

// Empties the list once its count was read; appends each record read whole.
template <class Record, class Read>
HRESULT ReadList(CNetStreamReader& in, std::vector<std::shared_ptr<Record>>& list, ULONG minBytes, Read read)
{
    int32_t count = 0;
    if (!in.Count(count, minBytes))
        return in.Status();
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_shared<Record>();
        KV_TRY(read(in, *record));
        list.push_back(std::move(record));
    }
    return S_OK;
}

}  // namespace

HRESULT SaveNetViewTypes(IStream* stream, const CNetViewTypeSet& types) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    ByteWriter out(stream);
    // The stream has no marks between the lists, so this order is the format, and LoadNetViewTypes
    // has to follow it.
    WriteList(out, types.forms, WriteFormViewType);
    WriteList(out, types.objects, WriteObjectViewType);
    WriteList(out, types.links, WriteLinkViewType);
    return out.Status();
}

HRESULT LoadNetViewTypes(IStream* stream, CNetViewTypeSet& types) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // Reading allocates texts, records and lists, which can throw, and an exception leaving a
    // noexcept function would end the program.
    return common::Guarded([&]() -> HRESULT {
        CNetStreamReader in(stream);
        KV_TRY(ReadList(in, types.forms, kMinFormViewBytes, ReadFormViewType));
        // If this list fails after its count, the forms are already the new ones, the objects are
        // those read so far, and the links are still the old ones.
        KV_TRY(ReadList(in, types.objects, kMinObjectViewBytes, ReadObjectViewType));
        return ReadList(in, types.links, kMinLinkViewBytes, ReadLinkViewType);
    });
}

}  // namespace nodrel
