// Readers and writers of the type records, field by field in the order of
// FORMATS.md.
#include "TypeStreams.h"

#include <kvcom/ptr.h>

namespace tavrin::types {

using common::ByteReader;
using common::ByteWriter;

namespace {

// Leads the cell, line, master and GUI records; the form record carries kFormRecordVersion
// instead, because its reader chooses a layout by that byte.
constexpr uint8_t kRecordVersion = 1;

// A string field: its byte count (the UTF-16 units and one zero unit), then
// the bytes.
void WriteString(ByteWriter& out, std::u16string_view text)
{
    // The count covers the closing zero unit, so "ab" gives (2 + 1) * 2 = 6 and an empty text
    // gives 2.
    out.U32(uint32_t((text.size() + 1) * 2));
    for (char16_t c : text)
        out.U16(uint16_t(c));
    out.U16(0);
}

// Reads exactly the n bytes of the field; the text ends at its first zero
// unit. The text grows as its bytes arrive, so a damaged length allocates no
// more than the source holds.
bool ReadString(ByteReader& in, std::u16string& text)
{
    uint32_t n = 0;
    if (!in.U32(n))
        return false;
    // Zero passes this test and gives an empty text without reading further. The limit of 0x100000
    // bytes admits 524288 units, the closing zero included.
    if (n == 1 || n % 2 != 0 || n > kMaxStringFieldBytes)
        return in.Fail(E_FAIL);
    // Counted in units, not bytes. A field of 10000 bytes has 5000 units and is read in pieces of
    // 2048, 2048 and 904.
    constexpr uint32_t kPiece = 2048;
    std::u16string units;
    for (uint32_t left = n / 2; left;) {
        const uint32_t k = std::min(left, kPiece);
        const size_t at = units.size();
        units.resize(at + k);
        for (uint32_t i = 0; i < k; ++i) {
            uint16_t c = 0;
            if (!in.U16(c))
                return false;
            units[at + i] = char16_t(c);
        }
        left -= k;
    }
    // The whole field has been consumed by now, so cutting the text here does not move the
    // position of the next field. A field without a zero unit keeps all its units.
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos)
        units.resize(end);
    // The caller's text changes only here, so a field that breaks off leaves the old value in
    // place.
    text = std::move(units);
    return true;
}

void WriteFont(ByteWriter& out, const FontBytes& font) { out.Raw(font.data(), font.size()); }

bool ReadFont(ByteReader& in, FontBytes& font)
{
    // Read into a local first, so a short source leaves the caller's font whole instead of half
    // overwritten.
    FontBytes read;
    if (!in.Raw(read.data(), read.size()))
        return false;
    font = read;
    return true;
}

// Consumes n bytes through a small buffer: 40 bytes go as 16, 16 and 8. It fails if the source
// ends before n bytes are read.
bool SkipBytes(ByteReader& in, size_t n)
{
    uint8_t skipped[16];
    for (; n > 0; n -= std::min(n, sizeof skipped))
        if (!in.Raw(skipped, std::min(n, sizeof skipped)))
            return false;
    return true;
}

bool ReadInt(ByteReader& in, int32_t& v) { return in.I32(v); }
bool ReadColor(ByteReader& in, uint32_t& v) { return in.U32(v); }

// A version byte that is read and not looked at.
bool SkipVersion(ByteReader& in)
{
    uint8_t version = 0;
    return in.U8(version);
}

}  // namespace

// Zero is a valid count. A negative value is refused but still left in count, so callers must test
// the result before they use it.
HRESULT ReadCount(ByteReader& in, int32_t& count)
{
    if (!in.I32(count))
        return in.Status();
    if (count < 0) {
        in.Fail(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------

void WriteRecord(ByteWriter& out, const CCellTblViewTypeData& cell)
{
    out.U8(kRecordVersion);
    out.I32(cell.viewCellID);
    out.I32(cell.dataCellID);
    WriteString(out, cell.text);
    out.I32(cell.x);
    out.I32(cell.y);
    out.I32(cell.w);
    out.I32(cell.h);
    WriteFont(out, cell.font);
    out.U32(cell.backColor);
    out.U32(cell.textColor);
    out.I32(cell.alignment);
    out.I32(cell.readOnly);
}

HRESULT ReadRecord(ByteReader& in, CCellTblViewTypeData& cell)
{
    // The && chain stops at the first field that fails, and its own value is dropped because the
    // reader's status holds the failure. Fields read before that point keep their new values.
    SkipVersion(in) && ReadInt(in, cell.viewCellID) && ReadInt(in, cell.dataCellID) && ReadString(in, cell.text) &&
        ReadInt(in, cell.x) && ReadInt(in, cell.y) && ReadInt(in, cell.w) && ReadInt(in, cell.h) &&
        ReadFont(in, cell.font) && ReadColor(in, cell.backColor) && ReadColor(in, cell.textColor) &&
        ReadInt(in, cell.alignment) && ReadInt(in, cell.readOnly);
    return in.Status();
}

void WriteRecord(ByteWriter& out, const CLineTblViewTypeData& line)
{
    out.U8(kRecordVersion);
    out.Guid(line.typeID);
    WriteString(out, line.name);
    out.Guid(line.viewMasterTypeID);
    out.Guid(line.dataLineTypeID);
    out.I32(line.flags);
    // The list is written through its pointers without a test, so it must hold no null entry. The
    // same goes for the lines of a master.
    WriteList(out, line.cells);
}

HRESULT ReadRecord(ByteReader& in, CLineTblViewTypeData& line)
{
    if (!(SkipVersion(in) && in.Guid(line.typeID) && ReadString(in, line.name) && in.Guid(line.viewMasterTypeID) &&
          in.Guid(line.dataLineTypeID) && ReadInt(in, line.flags)))
        return in.Status();
    // ReadList clears the old cells once the count has been accepted. If a later cell fails, the
    // cells read whole before it stay in the line.
    return ReadList(in, line.cells, [] { return std::make_shared<CCellTblViewTypeData>(); });
}

void WriteRecord(ByteWriter& out, const CMasterTblViewTypeData& master)
{
    out.U8(kRecordVersion);
    out.Guid(master.typeID);
    WriteString(out, master.name);
    out.Guid(master.dataMasterTypeID);
    out.Guid(master.linesPropID);
    out.I32(master.flags);
    WriteList(out, master.lines);
}

HRESULT ReadRecord(ByteReader& in, CMasterTblViewTypeData& master)
{
    if (!(SkipVersion(in) && in.Guid(master.typeID) && ReadString(in, master.name) &&
          in.Guid(master.dataMasterTypeID) && in.Guid(master.linesPropID) && ReadInt(in, master.flags)))
        return in.Status();
    return ReadList(in, master.lines, [] { return std::make_shared<CLineTblViewTypeData>(); });
}

void WriteRecord(ByteWriter& out, const CGuiDescriptionData& gui)
{
    out.U8(kRecordVersion);
    out.I32(gui.location);
    out.Guid(gui.commonGuiDescID);
    WriteString(out, gui.profile);
}

HRESULT ReadRecord(ByteReader& in, CGuiDescriptionData& gui)
{
    SkipVersion(in) && ReadInt(in, gui.location) && in.Guid(gui.commonGuiDescID) && ReadString(in, gui.profile);
    return in.Status();
}

void WriteRecord(ByteWriter& out, const CFormTblViewTypeData& form)
{
    // Fills the 16 bytes between the name and the ID count that ReadRecord skips; dropping them
    // would shift the fields that follow.
    static const uint8_t kReserved[16] = {};
    out.U8(kFormRecordVersion);
    out.Guid(form.typeID);
    WriteString(out, form.name);
    out.Raw(kReserved, sizeof kReserved);
    out.I32(int32_t(form.dataFormTypeIDs.size()));
    for (const GUID& id : form.dataFormTypeIDs)
        out.Guid(id);
    // The description is embedded as a full record with its own version byte. form.gui must not be
    // null, here or in the reader.
    WriteRecord(out, *form.gui);
}

HRESULT ReadRecord(ByteReader& in, CFormTblViewTypeData& form)
{
    uint8_t version = 0;
    if (!in.U8(version))
        return in.Status();
    // Unlike the other records, the form's version is checked, since the layout after the reserved
    // bytes depends on it.
    if (version < 1 || version > kFormRecordVersion) {
        in.Fail(E_FAIL);
        return E_FAIL;
    }
    if (!(in.Guid(form.typeID) && ReadString(in, form.name) && SkipBytes(in, 16)))
        return in.Status();
    if (version == 1) {
        // Exactly one data form type, then three reserved int32.
        GUID id{};
        if (!in.Guid(id))
            return in.Status();
        form.dataFormTypeIDs.assign(1, id);
        // The result can be ignored, as a short source shows up in the status returned next.
        // Version 1 has no GUI record, so form.gui keeps its values.
        SkipBytes(in, 12);
        return in.Status();
    }
    int32_t count = 0;
    if (HRESULT hr = ReadCount(in, count); FAILED(hr))
        return hr;
    // IDs are appended as they arrive rather than reserved from count, so a damaged count does not
    // by itself cause a large allocation.
    form.dataFormTypeIDs.clear();
    for (int32_t i = 0; i < count; ++i) {
        GUID id{};
        if (!in.Guid(id))
            return in.Status();
        form.dataFormTypeIDs.push_back(id);
    }
    // Version 2 ends after the ID list; reading on would take bytes of whatever follows as a GUI
    // record.
    if (version == 2)
        return S_OK;
    return ReadRecord(in, *form.gui);
}

// ---------------------------------------------------------------------------

HRESULT WriteTypeStreams(IStorage* storage, const TypeSet& types) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    // An exception leaving a noexcept function ends the process, so work that can throw, such as
    // growing a list, stays inside the Guarded call.
    return common::Guarded([&]() -> HRESULT {
        constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        kv::ComPtr<IStream> masters;
        KV_TRY(storage->CreateStream(kMasterStream, kCreate, 0, 0, &masters));
        ByteWriter masterOut(masters.Get());
        WriteList(masterOut, types.masters);
        // Field writes return nothing, so a failed write shows up only in the status. Testing it
        // here stops before the form stream is created.
        KV_TRY(masterOut.Status());
        kv::ComPtr<IStream> forms;
        KV_TRY(storage->CreateStream(kFormStream, kCreate, 0, 0, &forms));
        ByteWriter formOut(forms.Get());
        WriteList(formOut, types.forms);
        return formOut.Status();
    });
}

HRESULT ReadTypeStreams(IStorage* storage, TypeSet& types) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    return common::Guarded([&]() -> HRESULT {
        constexpr DWORD kOpen = STGM_READ | STGM_SHARE_EXCLUSIVE;
        kv::ComPtr<IStream> forms;
        // If this open fails, types is still untouched. Once the forms have been read, a failure
        // in the master stream leaves the new forms beside the old masters.
        KV_TRY(storage->OpenStream(kFormStream, nullptr, kOpen, 0, &forms));
        types.modified = true;  // the lists change from here on
        ByteReader formIn(forms.Get());
        KV_TRY(ReadList(formIn, types.forms, [] { return std::make_shared<CFormTblViewTypeData>(); }));
        kv::ComPtr<IStream> masters;
        KV_TRY(storage->OpenStream(kMasterStream, nullptr, kOpen, 0, &masters));
        ByteReader masterIn(masters.Get());
        return ReadList(masterIn, types.masters, [] { return std::make_shared<CMasterTblViewTypeData>(); });
    });
}

}  // namespace tavrin::types
