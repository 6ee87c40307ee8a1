// CCellValue: the value of a cell whose data type is one of the host's basic
// types (integer, double, text, flag, date, GUID), held in a few bytes with
// no data object. A line keeps its cells this way until someone asks for a
// cell's data object; the value reads and writes the stream form and makes
// that object exactly as the data type itself would (host/FORMATS.md).
#pragma once

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "ProcessKept.h"

#include "common/ByteIO.h"
#include "common/CivilDays.h"
#include "idl/Data.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <span>
#include <unordered_map>
#include <vector>

namespace ostrel {

// A data object's stream form that the cells holding those bytes share.
struct SCellForm;

// The basic data type a held value stands for; None: no value is held;
// Object: no value is held, the cell's data object is (SetObject); Unmade: the
// cell's data object, of a class that is not a basic type, is not made yet and
// stands for a stream form its class shares (SetUnmade).
enum class CellValueKind : uint8_t { None, Integer, Double, String, Boolean, DateTime, Guid, Object, Unmade };

// A form that cells at one place of a line type's lines held before, with
// its length and its last eight bytes beside it: bytes that do not end so
// are told apart without a look at the form, which lies elsewhere on the heap.
struct SLikelyForm {
    const SCellForm* form = nullptr;
    uint64_t tail = 0;
    size_t size = 0;
};

// Cells of a data type that is not a basic one often hold the same stream
// bytes: what a new object of their class writes (an empty list, a
// distribution never taken) or a form a plan repeats (the same days' costs).
// Such cells share the form, and each one's object is made from its bytes
// when first asked for. The forms a thread knows, by class and first bytes;
// a form is kept only when a new object of its class reads it back whole,
// stopping where it ends, and writes it again. Forms live as long as the process.
class CCellForms {
public:
    // This thread's forms; null when there is no memory for them.
    static CCellForms* OfThread() noexcept;
    // The known form of the class that the `count` bytes at hand begin with, or null.
    const SCellForm* Find(const CLSID& clsid, const uint8_t* bytes, size_t count) noexcept;
    // The same, where the forms `likely` (found before; null entries end
    // them) are tried first: cells at one place of a line type's lines often
    // hold one of a few forms.
    const SCellForm* Find(const CLSID& clsid, const uint8_t* bytes, size_t count,
                          std::span<const SLikelyForm> likely) noexcept;
    // A form with its length and last bytes, to be tried as a likely one.
    static SLikelyForm Likely(const SCellForm* form) noexcept;
    // Whether the class may have more forms: a few are tried per class, and
    // more while its cells find the forms kept often enough (up to a thousand).
    bool Learning(const CLSID& clsid) noexcept;
    // A form of exactly these bytes (the one known, or a new one), or null.
    const SCellForm* Learn(const CLSID& clsid, std::span<const uint8_t> bytes) noexcept;
    static size_t Size(const SCellForm* form) noexcept;

private:
    struct SClass {
        CLSID clsid{};
        size_t tried = 0;  // forms kept or refused
        size_t found = 0;  // cells that found a form kept
    };
    // The forms of a class that begin with the same bytes differ in their
    // length or further on (a plan's distributions share their head): they
    // are found by their first bytes' entry, which lists their lengths, then
    // by the hash of all their bytes. Both tables are open addressing in a
    // power of two of slots, at most half of them taken.
    struct SHead {
        CLSID clsid{};
        uint64_t prefix = 0;
        std::vector<uint16_t> lengths;  // of the forms, each once
        std::vector<SCellForm*> forms;
    };
    struct SHeadSlot {
        uint64_t hash = 0;
        SHead* head = nullptr;  // null: a free slot
        bool Taken() const noexcept { return head != nullptr; }
    };
    struct SFormSlot {
        uint64_t hash = 0;
        SCellForm* form = nullptr;  // null: a free slot
        bool Taken() const noexcept { return form != nullptr; }
    };
    // The class's entry, made (with the form of a new object) when first met.
    SClass* ClassOf(const CLSID& clsid) noexcept;
    [[gnu::noinline]] SClass* AddClass(const CLSID& clsid) noexcept;
    static bool MayTry(const SClass& c) noexcept;
    const SCellForm* Keep(const CLSID& clsid, std::span<const uint8_t> bytes) noexcept;
    // Room for a new form of `bytes` (its fields and stream bytes) in the
    // thread's runs of forms, near the forms the cells compare their bytes
    // with. Throws std::bad_alloc.
    void* FormRoom(size_t bytes);
    static constexpr size_t kFormRunBytes = 16 * 1024;

    // The entry of these first bytes, made when `make`; null without one. Throws std::bad_alloc.
    SHead* HeadOf(const CLSID& clsid, uint64_t prefix, bool make);
    // The form of the class with these `length` bytes, or null.
    SCellForm* FormOf(const CLSID& clsid, const uint8_t* bytes, size_t length) const noexcept;

    std::vector<SClass> m_classes;
    std::vector<SHeadSlot> m_heads;
    size_t m_headsTaken = 0;
    std::vector<SFormSlot> m_forms;
    size_t m_kept = 0;  // the forms kept so far, the next one's order
    CKeptRuns m_runs{kFormRunBytes};  // the forms' room
};

class CCellValue {
public:
    // The kind of the basic data type with this class ID, or None.
    static CellValueKind KindOfClass(const CLSID& clsid) noexcept;
    static const CLSID& ClassOf(CellValueKind kind) noexcept;
    // A record the date data type takes as a set date: a calendar date and a time of day.
    static bool IsDateRecord(const SYSTEMTIME& t) noexcept
    {
        return common::IsValidCivilDate(t.wYear, t.wMonth, t.wDay) && t.wHour <= 23 && t.wMinute <= 59 &&
               t.wSecond <= 59 && t.wMilliseconds <= 999;
    }

    CCellValue() noexcept = default;
    CCellValue(const CCellValue& other);  // throws std::bad_alloc
    CCellValue(CCellValue&& other) noexcept;
    CCellValue& operator=(const CCellValue& other);
    CCellValue& operator=(CCellValue&& other) noexcept;
    ~CCellValue() { Clear(); }

    CellValueKind Kind() const noexcept { return CellValueKind(m_Raw[kTagByte] & kKindBits); }
    bool Held() const noexcept
    {
        const CellValueKind kind = Kind();
        return kind != CellValueKind::None && kind != CellValueKind::Object && kind != CellValueKind::Unmade;
    }
    // Leaves no value (None); the marks stay.
    void Clear() noexcept
    {
        if (OwnsBlock())
            ReleaseHeld();
        const uint8_t marks = Marks();
        std::memset(m_Raw, 0, sizeof m_Raw);
        m_Raw[kTagByte] = marks;
    }

    // Four bits the value's owner keeps beside it (0 in a new value): a
    // line's cell keeps its undo marks here, so that the cell is the value's
    // 16 bytes. A copy or a move takes them with the value; a value given
    // another value, object or form keeps its own.
    static constexpr uint8_t kMarkBits = 0xF0;
    // A new number's value (0, its display and kept decimals -1) is all 0
    // but the tag and these two bytes, 0xFF: the display's and the decimals'.
    static constexpr size_t kDoubleDisplayByte = 12;
    uint8_t Marks() const noexcept { return uint8_t(m_Raw[kTagByte] & kMarkBits); }
    void SetMarks(uint8_t marks) noexcept
    {
        m_Raw[kTagByte] = uint8_t((m_Raw[kTagByte] & kKindBits) | (marks & kMarkBits));
    }

    // A cell whose data object holds its value keeps a reference to the
    // object in the bytes of the value it no longer holds: a line of many
    // cells needs no pointer beside each value. Null unless an object is kept.
    _IData* Object() const noexcept
    {
        _IData* p = nullptr;
        if (Kind() == CellValueKind::Object)
            std::memcpy(&p, m_Raw, sizeof p);
        return p;
    }
    // Replaces the value or object held with this object (None when null).
    void SetObject(kv::ComPtr<_IData> object) noexcept;

    // A cell of a data type that is not a basic one whose stream bytes are a
    // form its class shares (CCellForms) keeps the form instead of an object:
    // the object is made from the form's bytes when first asked for.
    void SetUnmade(const SCellForm* form) noexcept;
    bool Unmade() const noexcept { return Kind() == CellValueKind::Unmade; }
    // The data type's class of a held value or an unmade object; GUID_NULL otherwise.
    CLSID Class() const noexcept;
    // The form an unmade object stands for; null otherwise.
    const SCellForm* Form() const noexcept;

    // The stream form of the data type of `kind` (its version byte, then the
    // value). What the data type would refuse is refused with its answer, and
    // the value is kept.
    HRESULT Read(common::ByteReader& r, CellValueKind kind) noexcept;
    // The same for a value of a basic data type whose `n` bytes lie at `p`,
    // when Read would take them without a question: the bytes taken. 0 (and
    // the value as it was) for another kind, bytes cut short, no memory for a
    // text's or a GUID's block or anything Read would refuse, which Read is
    // then asked. Only for a value that holds nothing (None, as a new one
    // or one cleared): a line's cells as they are read.
    // Inlined into the line's loop over its cells.
    [[gnu::always_inline]] size_t TakePlain(const uint8_t* p, size_t n, CellValueKind kind) noexcept
    {
        if (n < 1 || p[0] != kStreamVersion)
            return 0;
        // The value's sixteen bytes are put together in two words and stored
        // whole: built byte by byte on the stack and copied, each cell's copy
        // waited on the stores before it.
        uint64_t low = 0, high = 0;
        size_t used = 0;
        switch (kind) {
        case CellValueKind::Integer: {
            if (n < 1 + 4)
                return 0;
            uint32_t v = 0;
            std::memcpy(&v, p + 1, 4);
            low = v;
            used = 1 + 4;
            break;
        }
        case CellValueKind::Double: {
            // The number, then display, decimals and flags (i32 each), laid
            // as the held number lays them: the number, the flags, display
            // and decimals. A number that is not finite goes to Read.
            if (n < 1 + 8 + 12)
                return 0;
            int32_t display = 0, decimals = 0;
            uint32_t flags = 0;
            std::memcpy(&low, p + 1, 8);
            std::memcpy(&display, p + 9, 4);
            std::memcpy(&decimals, p + 13, 4);
            std::memcpy(&flags, p + 17, 4);
            constexpr uint64_t kExponent = 0x7FF0000000000000ull;
            if ((low & kExponent) == kExponent || display < -1 || display > 15 || decimals < -1 || decimals > 15)
                return 0;
            high = uint64_t(flags) | uint64_t(uint8_t(int8_t(display))) << 32 | uint64_t(uint8_t(int8_t(decimals))) << 40;
            used = 1 + 8 + 12;
            break;
        }
        case CellValueKind::Boolean:
            if (n < 1 + 1 || p[1] > 1)
                return 0;
            low = p[1];
            used = 1 + 1;
            break;
        case CellValueKind::String:
        case CellValueKind::DateTime:
        case CellValueKind::Guid:
            return TakeLaid(p, n, kind);
        default:
            return 0;
        }
        // Nothing held to let go of.
        high |= uint64_t(uint8_t(Marks() | uint8_t(kind))) << (8 * (kTagByte - 8));
        std::memcpy(m_Raw, &low, 8);
        std::memcpy(m_Raw + 8, &high, 8);
        return used;
    }
    // The stream form the data object would write (an unmade object's too);
    // throws std::bad_alloc into a buffer.
    void Write(common::ByteWriter& w) const;
    // The most bytes LayFixed lays out.
    static constexpr size_t kMostFixedBytes = 1 + 1 + 16 + 4;
    // Write's bytes for a value of fixed size (an integer, a number, a flag,
    // a date, a GUID) laid out at `out`, which has room for kMostFixedBytes:
    // how many. 0, nothing laid out, for any other kind.
    size_t LayFixed(uint8_t* out) const noexcept;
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
    // A held date's new record (a set one: CCellValue::IsDateRecord), its style kept.
    void SetDate(const SYSTEMTIME& t) noexcept;
    // Whether a held date is this set record (day of the week included), its style aside.
    bool HoldsDate(const SYSTEMTIME& t) const noexcept;
    // The writes of _IData (put_Int, put_Double) and IDateTimeData::SetValue
    // as the data type does them, on a held value they need no conversion
    // of the type's own for (a number, an integer or a flag; a date): the answer,
    // and `changed` set when the value changed (left as it is otherwise).
    // E_NOTIMPL, nothing done, for any other value.
    HRESULT PutInt(int v, bool& changed) noexcept;
    HRESULT PutDouble(double v, bool& changed) noexcept;
    HRESULT PutDate(const SYSTEMTIME& v, bool& changed) noexcept;
    // SetGUID on a held GUID (E_OUTOFMEMORY, the GUID kept, when there is no memory for its block).
    HRESULT PutGuid(const GUID& v, bool& changed) noexcept;
    // put_String on a held text (E_OUTOFMEMORY, the text kept, when there is no memory for it).
    HRESULT PutString(std::u16string_view v, bool& changed) noexcept;
    // The text GetString copies, where it lies; E_NOTIMPL where GetString does.
    HRESULT ViewString(std::u16string_view* p) const noexcept;

private:
    static constexpr uint8_t kStreamVersion = 1;
    static constexpr uint8_t kKindBits = 0x0F;
    // The last of the sixteen bytes is the tag: the kind and the owner's marks.
    static constexpr size_t kTagByte = 15;
    // The stream form's bytes of a value of fixed size, its version first.
    template <CellValueKind kind>
    static constexpr size_t kFixedBytes = kind == CellValueKind::Integer    ? 1 + 4
                                          : kind == CellValueKind::Double   ? 1 + common::kNumberFormBytes
                                          : kind == CellValueKind::Boolean  ? 1 + 1
                                          : kind == CellValueKind::DateTime ? 1 + common::kDateFormBytes
                                                                            : 1 + 16;
    template <CellValueKind kind>
    void LayFixedKind(uint8_t* out) const noexcept;
    // A value's bytes as the helpers below make them (their tag byte left to the value).
    using Raw = uint8_t[16];
    void SetKind(CellValueKind kind) noexcept
    {
        m_Raw[kTagByte] = uint8_t((m_Raw[kTagByte] & kMarkBits) | uint8_t(kind));
    }
    // Whether the bytes may point to a text's or GUID's block or keep an object.
    bool OwnsBlock() const noexcept
    {
        const CellValueKind kind = Kind();
        return kind == CellValueKind::String || kind == CellValueKind::Guid || kind == CellValueKind::Object;
    }
    // Lets go of that block or object (Clear).
    void ReleaseHeld() noexcept;
    // TakePlain's texts, dates and GUIDs, their version byte checked.
    size_t TakeLaid(const uint8_t* p, size_t n, CellValueKind kind) noexcept;
    // A held flag's write (PutInt, PutDouble).
    HRESULT PutFlag(bool v, bool& changed) noexcept;
    // The bytes store(raw) lays out (it may throw std::bad_alloc) and `kind`
    // in place of what is held, `changed` set; E_OUTOFMEMORY, the value
    // kept, without memory (PutString, PutGuid).
    template <class Store>
    HRESULT ReplaceStored(CellValueKind kind, Store&& store, bool& changed) noexcept;
    // Takes these bytes and kind in place of what is held; the marks stay.
    void Replace(const Raw& raw, CellValueKind kind) noexcept
    {
        if (OwnsBlock())
            ReleaseHeld();
        const uint8_t tag = uint8_t(Marks() | uint8_t(kind));
        std::memcpy(m_Raw, raw, sizeof m_Raw);
        m_Raw[kTagByte] = tag;
    }
    // A text's units in the value's own bytes (seven at most), or in a block.
    bool TextInPlace() const noexcept;
    char16_t* TextPointer() const noexcept;
    // The text's block when this value owns it (a shared text's it does not).
    char16_t* OwnedTextPointer() const noexcept;
    // The raw bytes of a text (throws std::bad_alloc).
    static void StoreText(Raw& raw, const uint8_t* units, uint32_t n);
    // A GUID other than GUID_NULL lies in a block of its own (the value's
    // bytes have no room for it beside the tag): null for GUID_NULL.
    GUID* GuidPointer() const noexcept;
    // The raw bytes of a GUID (throws std::bad_alloc).
    static void StoreGuid(Raw& raw, const GUID& g);
    GUID HeldGuid() const noexcept;
    std::u16string_view Text() const noexcept;
    // Throws std::bad_alloc; null for an empty text.
    static char16_t* NewText(std::u16string_view text);
    // The same from n units little-endian where they lie.
    static char16_t* NewText(const uint8_t* units, uint32_t n);

    // A date record's sixteen bytes: its last byte lies where the record
    // always has a 0 (the seconds' high byte), the tag taking its place
    // (StoreDate leaves the tag byte to the value).
    static void StoreDate(Raw& raw, const SYSTEMTIME& t) noexcept;
    SYSTEMTIME HeldDate() const noexcept;

    // The fields by kind (CellValue.cpp): a double with its display and kept
    // decimals and its flags; a date record whose unused top bits of the
    // milliseconds keep the style (a date is set when its year is not 0); a
    // text of up to seven units in place with its count in the last byte, a
    // longer one as a pointer to its u32 length and units (null when empty); a
    // GUID in a block; the last byte is the tag. Every field is copied in and
    // out, so four-byte alignment does.
    alignas(4) Raw m_Raw = {};
};

}  // namespace ostrel
