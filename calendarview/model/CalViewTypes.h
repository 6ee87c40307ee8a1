// Calendar view types: the record of one type (its name, the data form type
// it shows and the form properties holding the project calendar, start and
// finish), the record stream that the type storage, the clipboard and the
// type info share, and the list the type manager keeps in insertion order.
//
// Records are held by shared ownership: an info object handed out for a
// record keeps it alive, and once the record has left the list (deleted,
// cleared or replaced by a load) the info object answers on its detached
// record, whose changes reach no list.
#pragma once

#include "common/ByteIO.h"

#include <kvcom/types.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane {

inline constexpr uint8_t kCalViewTypeVersion = 1;
inline constexpr const char16_t* kCalViewTypeBaseName = u"Вид формы календарь";
// No name comes near this; a longer stored name is damage.
inline constexpr uint32_t kMaxCalViewTypeNameBytes = 1u << 20;

struct SCalViewType {
    GUID typeID{};
    std::u16string name = kCalViewTypeBaseName;
    GUID dataFormTypeID{};
    GUID calPropID{};
    GUID startDatePropID{};
    GUID finishDatePropID{};
    int undoID = 0;
    bool modified = true;
    int forcedLoadMark = 0;  // used only while an undo load runs
};
using CalViewTypePtr = std::shared_ptr<SCalViewType>;

// One record: version byte, TypeID, the name (its byte length with the
// terminating zero, 0 for an empty name, then the text and its zero), then
// the data form type and the three property IDs.
HRESULT WriteCalViewType(common::ByteWriter& out, const SCalViewType& type);
// Reads one record into `type` (changed only on success). E_FAIL for a cut or
// damaged record: a name length of 1, odd, over kMaxCalViewTypeNameBytes or
// longer than what the source holds is refused before anything is allocated.
HRESULT ReadCalViewType(common::ByteReader& in, SCalViewType& type);

// The same over a block in memory (the clipboard's); bytes after the record
// are left alone.
HRESULT ReadCalViewType(const uint8_t* data, size_t size, SCalViewType& type);

class CCalViewTypeList {
public:
    const std::vector<CalViewTypePtr>& Types() const noexcept { return m_types; }

    // A new record with the defaults, a new TypeID and a name no other
    // record has (letter case ignored): the base name, else "<base>(n)" from
    // n = 2 up.
    CalViewTypePtr Create();
    // Appends a record as it is (paste, load).
    void Append(CalViewTypePtr type);
    CalViewTypePtr Find(const GUID& typeID) const noexcept;
    CalViewTypePtr FindByDataForm(const GUID& dataFormTypeID) const noexcept;
    bool Delete(const GUID& typeID) noexcept;
    // True when there were records.
    bool Clear() noexcept;
    std::u16string UniqueName() const;

    // The "FormViews" stream: int32 count, then the records in list order.
    HRESULT Save(common::ByteWriter& out) const;
    // Replaces the list. A negative count reads nothing; a record that
    // cannot be read ends the load with E_FAIL, keeping the records before it.
    HRESULT Load(common::ByteReader& in);

private:
    std::vector<CalViewTypePtr> m_types;
};

}  // namespace orvane
