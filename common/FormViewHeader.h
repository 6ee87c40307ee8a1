// The header every form view (table, network, calendar) puts at the head of
// its stream and of its undo record: a version byte, the view type manager
// ID, the form view type ID, the view instance ID, the data form ID, the
// title and the GUI profile text.
//
// In a stream the title is a byte count b (the UTF-16 text with its zero
// unit, 0 for no title) and b bytes, the profile a signed unit count c and c
// units (none for c of 0 or less). In an undo record both texts are the
// record's own strings.
//
// A header is read whole before any of it is handed over: a record cut short
// or damaged anywhere in it changes nothing of the view and answers an error.
#pragma once

#include "common/ByteIO.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>

#include <cstdint>
#include <optional>
#include <string>

namespace common {

// The longest title (counting its zero unit) or profile text a header holds,
// in bytes: 1 MiB, 512 Ki UTF-16 units. No type name or GUI profile comes
// near it; a longer count is damage, and a writer refuses such a text rather
// than store one that cannot be read back.
inline constexpr uint32_t kMaxFormViewTextBytes = 1u << 20;

struct FormViewHeader {
    GUID viewTypeManagerID{};
    GUID formViewTypeID{};
    GUID viewInstanceID{};
    GUID dataFormID{};
    kv::Bstr title;  // null: no title
    std::u16string profile;
};

// The header's own version byte: written as 1, any value read.
inline constexpr uint8_t kFormViewHeaderVersion = 1;

// The version byte a view keeps in front of the header, as the view's format
// has it: the value written and the oldest value read back (an older one is
// E_FAIL; 0 reads every value).
struct FormViewVersion {
    uint8_t written = 1;
    uint8_t oldestRead = 0;
};

// In a stream (or a buffer): the view's version byte when `lead` is given,
// then the header. E_FAIL for a text over kMaxFormViewTextBytes, before
// anything is written; else the writer's status.
HRESULT WriteFormViewHeader(ByteWriter& out, const FormViewHeader& header,
                            std::optional<FormViewVersion> lead = std::nullopt) noexcept;
// Fills `header` only when all of it was read. E_FAIL for an older version
// than `lead` allows, a title count of 1, an odd one or one over the limit,
// and a profile over the limit; the reader's error for a record cut short.
HRESULT ReadFormViewHeader(ByteReader& in, FormViewHeader& header,
                           std::optional<FormViewVersion> lead = std::nullopt) noexcept;

// In an undo record: the same fields, the texts as the record's strings (an
// undo string has no null: no title reads back as an empty one).
HRESULT WriteFormViewHeader(IUndoBuffer* record, const FormViewHeader& header,
                            std::optional<FormViewVersion> lead = std::nullopt) noexcept;
HRESULT ReadFormViewHeader(IUndoBuffer* record, FormViewHeader& header,
                           std::optional<FormViewVersion> lead = std::nullopt) noexcept;

}  // namespace common
