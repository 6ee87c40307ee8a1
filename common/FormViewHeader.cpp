/*
 * Moves a form view's header to and from two carriers, a byte stream and an undo record. Both
 * carriers share WriteIdentity and ReadIdentity for the version bytes and the four GUIDs, and
 * differ only in how the two texts are stored. Each reader must take the fields in the order its
 * writer put them. The readers fill a local header and move it into the caller's as their last
 * step, and Guarded turns anything thrown on the way into an HRESULT.
 */
#include "common/FormViewHeader.h"

#include "common/Guarded.h"

#include <string_view>

namespace common {

namespace {

// The title up to its first zero unit: what a reader keeps of it.
std::u16string_view TitleText(const FormViewHeader& header) noexcept
{
    return header.title.Get() ? std::u16string_view(header.title.Get()) : std::u16string_view();
}

// Sizes are widened to 64 bits before doubling, so a huge length cannot wrap and pass the limit.
// The title counts its zero unit, the profile does not: a title of three units takes (3 + 1) * 2 =
// 8 bytes.
bool TextsFit(const FormViewHeader& header) noexcept
{
    const uint64_t titleBytes = header.title.Get() ? (uint64_t(TitleText(header).size()) + 1) * 2 : 0;
    return titleBytes <= kMaxFormViewTextBytes && uint64_t(header.profile.size()) * 2 <= kMaxFormViewTextBytes;
}

void WriteIdentity(ByteWriter& out, const FormViewHeader& header, std::optional<FormViewVersion> lead)
{
    if (lead)
        out.U8(lead->written);
    out.U8(kFormViewHeaderVersion);
    out.Guid(header.viewTypeManagerID);
    out.Guid(header.formViewTypeID);
    out.Guid(header.viewInstanceID);
    out.Guid(header.dataFormID);
}

bool ReadIdentity(ByteReader& in, FormViewHeader& header, std::optional<FormViewVersion> lead) noexcept
{
    uint8_t version = 0;
    // With an oldestRead of 2, a leading byte of 1 is refused here, before any GUID is read.
    if (lead && (!in.U8(version) || version < lead->oldestRead))
        return in.Fail(E_FAIL);
    // The variable is reused for the header's own version byte, which is read to step past it and
    // compared with nothing.
    return in.U8(version) && in.Guid(header.viewTypeManagerID) && in.Guid(header.formViewTypeID) &&
           in.Guid(header.viewInstanceID) && in.Guid(header.dataFormID);
}

// `count` units, grown as they arrive: a count the source cannot back
// allocates no more than the source held.
bool ReadUnits(ByteReader& in, std::u16string& text, uint32_t count)
{
    constexpr uint32_t kPiece = 4096;
    // Each piece is read into room of its own and then copied on: the text
    // grows by what was read, without filling its room first.
    char16_t piece[kPiece];
    text.clear();
    // A count of 10000 arrives as pieces of 4096, 4096 and 1808 units. On a failed read the text
    // keeps the earlier pieces, so callers pass the local header's text or a temporary.
    for (uint32_t left = count; left;) {
        const uint32_t k = std::min(left, kPiece);
        if (!in.Raw(piece, size_t(k) * 2))
            return false;
        text.append(piece, k);
        left -= k;
    }
    return true;
}

}  // namespace

HRESULT WriteFormViewHeader(ByteWriter& out, const FormViewHeader& header,
                            std::optional<FormViewVersion> lead) noexcept
{
    // Checked ahead of the first byte, so a refused header leaves no half-written block in the
    // stream.
    if (!TextsFit(header))
        return E_FAIL;
    return Guarded([&]() -> HRESULT {
        WriteIdentity(out, header, lead);
        if (header.title.Get()) {
            const std::u16string_view title = TitleText(header);
            // The count covers the zero unit written last: a title of four units stores 10, then 8
            // bytes of text, then 2 of zero. An empty but non-null title stores 2, which keeps it
            // apart from the 0 of a null one.
            out.U32(uint32_t((title.size() + 1) * 2));
            out.Raw(title.data(), title.size() * 2);
            out.U16(0);
        } else {
            out.U32(0);
        }
        out.I32(int32_t(header.profile.size()));
        out.Raw(header.profile.data(), header.profile.size() * 2);
        return out.Status();
    });
}

HRESULT ReadFormViewHeader(ByteReader& in, FormViewHeader& header, std::optional<FormViewVersion> lead) noexcept
{
    return Guarded([&]() -> HRESULT {
        FormViewHeader read;
        if (!ReadIdentity(in, read, lead))
            return in.Status();
        uint32_t titleBytes = 0;
        if (!in.U32(titleBytes))
            return in.Status();
        // The count is judged before any text is read, since it comes from the stream and may be
        // damaged. Exactly kMaxFormViewTextBytes still passes.
        if (titleBytes == 1 || titleBytes % 2 || titleBytes > kMaxFormViewTextBytes)
            return E_FAIL;
        if (titleBytes) {
            std::u16string title;
            if (!ReadUnits(in, title, titleBytes / 2))
                return in.Status();
            read.title = kv::Bstr(std::u16string_view(title.c_str()));  // up to the terminator
        }
        int32_t profileUnits = 0;
        if (!in.I32(profileUnits))
            return in.Status();
        // The sign is tested first because a negative count cast to unsigned would look enormous.
        // Zero or less leaves the profile empty and reads nothing more.
        if (profileUnits > 0 && uint64_t(profileUnits) * 2 > kMaxFormViewTextBytes)
            return E_FAIL;
        if (profileUnits > 0 && !ReadUnits(in, read.profile, uint32_t(profileUnits)))
            return in.Status();
        header = std::move(read);
        return S_OK;
    });
}

HRESULT WriteFormViewHeader(IUndoBuffer* record, const FormViewHeader& header,
                            std::optional<FormViewVersion> lead) noexcept
{
    if (!record)
        return E_INVALIDARG;
    return Guarded([&]() -> HRESULT {
        ByteWriter out(record);
        WriteIdentity(out, header, lead);
        // The writer's status is asked for before the strings go straight to the record, so a
        // failed identity is not followed by texts.
        KV_TRY(out.Status());
        KV_TRY(record->WriteString(header.title.Get() ? header.title.Get() : u""));
        return record->WriteString(header.profile.c_str());
    });
}

HRESULT ReadFormViewHeader(IUndoBuffer* record, FormViewHeader& header, std::optional<FormViewVersion> lead) noexcept
{
    if (!record)
        return E_INVALIDARG;
    return Guarded([&]() -> HRESULT {
        FormViewHeader read;
        // This reader and the ReadString calls below draw on the same record, so the identity has
        // to be consumed first.
        ByteReader in(record);
        if (!ReadIdentity(in, read, lead))
            return in.Status();
        // The record lends its strings until its next read: copied at once.
        LPWSTR lent = nullptr;
        KV_TRY(record->ReadString(&lent));
        read.title = kv::Bstr(std::u16string_view(lent ? lent : u""));
        KV_TRY(record->ReadString(&lent));
        read.profile = lent ? lent : u"";
        header = std::move(read);
        return S_OK;
    });
}

}  // namespace common
