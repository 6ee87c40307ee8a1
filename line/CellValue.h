// CCellValue: the value of a cell whose data type is one of the host's basic
// types (integer, double, text, flag, date, GUID), held in a few bytes with
// no data object. A line keeps its cells this way until someone asks for a
// cell's data object; the value reads and writes the stream form and makes
// that object exactly as the data type itself would (host/FORMATS.md).
#pragma once

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "common/ByteIO.h"
#include "idl/Data.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ostrel {

// The basic data type a held value stands for; None: no value is held;
// Object: no value is held, the cell's data object is (SetObject); Unmade: the
// cell's data object, of a class that is not a basic type, is not made yet and
// holds what a new object of its class writes (SetUnmade).
enum class CellValueKind : uint8_t { None, Integer, Double, String, Boolean, DateTime, Guid, Object, Unmade };

class CCellValue {
public:
    // The kind of the basic data type with this class ID, or None.
    static CellValueKind KindOfClass(const CLSID& clsid) noexcept;
    static const CLSID& ClassOf(CellValueKind kind) noexcept;
    // A record the date data type takes as a set date: a calendar date and a time of day.
    static bool IsDateRecord(const SYSTEMTIME& t) noexcept;

    CCellValue() noexcept = default;
    CCellValue(const CCellValue& other);  // throws std::bad_alloc
    CCellValue(CCellValue&& other) noexcept;
    CCellValue& operator=(const CCellValue& other);
    CCellValue& operator=(CCellValue&& other) noexcept;
    ~CCellValue() { Clear(); }

    CellValueKind Kind() const noexcept { return m_Kind; }
    bool Held() const noexcept
    {
        return m_Kind != CellValueKind::None && m_Kind != CellValueKind::Object && m_Kind != CellValueKind::Unmade;
    }
    void Clear() noexcept;

    // A cell whose data object holds its value keeps a reference to the
    // object in the bytes of the value it no longer holds: a line of many
    // cells needs no pointer beside each value. Null unless an object is kept.
    _IData* Object() const noexcept
    {
        _IData* p = nullptr;
        if (m_Kind == CellValueKind::Object)
            std::memcpy(&p, m_Raw, sizeof p);
        return p;
    }
    // Replaces the value or object held with this object (None when null).
    void SetObject(kv::ComPtr<_IData> object) noexcept;

    // Most cells of a plan whose data type is not a basic one hold what a new
    // object of their class writes (an empty list, a distribution never
    // taken): such a cell keeps the class ID in the value's bytes and its
    // object is made, from those stream bytes, when first asked for.
    // NewObjectForm gives the stream form a new object of the class writes
    // (kept once per process), or null when the class has none that can
    // stand for it; SetUnmade replaces what is held with such a cell.
    static const std::vector<uint8_t>* NewObjectForm(const CLSID& clsid) noexcept;
    void SetUnmade(const CLSID& clsid) noexcept;
    bool Unmade() const noexcept { return m_Kind == CellValueKind::Unmade; }
    // The data type's class of a held value or an unmade object; GUID_NULL otherwise.
    CLSID Class() const noexcept;

    // The stream form of the data type of `kind` (its version byte, then the
    // value). What the data type would refuse is refused with its answer, and
    // the value is kept.
    HRESULT Read(common::ByteReader& r, CellValueKind kind) noexcept;
    // The stream form the data object would write (an unmade object's too);
    // throws std::bad_alloc into a buffer.
    void Write(common::ByteWriter& w) const;
    HRESULT WriteTo(IStream* s) const noexcept;

    // A new data object of the kind's class holding this value (or, unmade,
    // the object loaded from its class's new form).
    HRESULT MakeObject(_IData** ppData) const noexcept;
    // The value of a data object of a basic class (its stream form read back);
    // E_NOTIMPL for another class.
    HRESULT TakeFrom(_IData* data) noexcept;

    // The reads of _IData, IDateTimeData and IGuidData that need no
    // conversion of the data type's own; E_NOTIMPL for the rest.
    HRESULT GetInt(int* p) const noexcept;
    HRESULT GetDouble(double* p) const noexcept;
    HRESULT GetDate(SYSTEMTIME* p) const noexcept;
    HRESULT GetGuid(GUID* p) const noexcept;
    HRESULT GetString(BSTR* p) const noexcept;
    // The text GetString copies, where it lies; E_NOTIMPL where GetString does.
    HRESULT ViewString(std::u16string_view* p) const noexcept;

private:
    static constexpr uint8_t kStreamVersion = 1;
    // A text's units in the value's own bytes (seven at most), or in a block.
    bool TextInPlace() const noexcept;
    char16_t* TextPointer() const noexcept;
    // The raw bytes of a text (throws std::bad_alloc).
    static void StoreText(uint8_t (&raw)[16], const uint8_t* units, uint32_t n);
    std::u16string_view Text() const noexcept;
    // Throws std::bad_alloc; null for an empty text.
    static char16_t* NewText(std::u16string_view text);
    // The same from n units little-endian where they lie.
    static char16_t* NewText(const uint8_t* units, uint32_t n);

    // The fields by kind (CellValue.cpp): a double with its display and kept
    // decimals and its flags; a date record whose unused top bits of the
    // milliseconds keep the style (a date is set when its year is not 0); a
    // text of up to seven units in place with its count in the last byte, a
    // longer one as a pointer to its u32 length and units (null when empty). Every
    // field is copied in and out, so four-byte alignment does: a cell of a
    // line then fits its undo marks beside the value.
    alignas(4) uint8_t m_Raw[16] = {};
    CellValueKind m_Kind = CellValueKind::None;
};

}  // namespace ostrel
