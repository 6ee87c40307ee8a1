// CLine: the generic data line. Its cells, scripts, external modules and
// property pages come from its line type at run time, so one class serves
// every line type that names QMLine as the class of its lines.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/CellValues.h"
#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/Undo.h"

#include "common/TypeContents.h"
#include "common/UndoSlot.h"

#include "CacheableLine.h"
#include "CellKey.h"
#include "CellLayout.h"
#include "CellValue.h"
#include "CompactText.h"
#include "HostTypes.h"
#include "LineTypeKey.h"
#include "SubLineList.h"

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class CSiteObject;

// A cell of the line. A cell of a basic data type holds its value in `value`
// until someone asks for its data object; from then on the object holds it
// (and its own undo ID and changed mark). A cell of any other data type has
// its object from the start. The object is kept in the bytes of the value it
// replaces (CCellValue::SetObject), the cell's ID, name and flags are in the
// line's shared layout (CCellLayout) and a held value's undo ID with the line
// (CCellUndoIDs), and its marks in the value's tag: a cell is 16 bytes.
struct SLineCell {
    // The held value, or the data object; the marks below are the value's
    // (CCellValue::Marks): a plan holds millions of cells.
    CCellValue value;

    // The "changed since the last record" mark of a held value (set in a new cell).
    bool Modified() const noexcept { return !(value.Marks() & kRecorded); }
    void SetModified(bool modified) noexcept { SetMark(kRecorded, !modified); }
    // Set while an undo load recreates the cell: its record is read whatever the flags.
    bool RestoreAlways() const noexcept { return value.Marks() & kRestoreAlways; }
    void SetRestoreAlways(bool always) noexcept { SetMark(kRestoreAlways, always); }
    // Set once a write of ICellValues reached the held value where the data
    // object would have been made for it: the value stands for that object
    // from then on (its "changed" mark is the object's), until the object is made.
    bool StandsForObject() const noexcept { return value.Marks() & kStandsForObject; }
    void SetStandsForObject(bool stands) noexcept { SetMark(kStandsForObject, stands); }

    // The cell's data object; null while its value is held.
    _IData* Data() const noexcept { return value.Object(); }
    void SetData(kv::ComPtr<_IData> object) noexcept { value.SetObject(std::move(object)); }
    HRESULT CopyData(_IData** ppData) const noexcept { return kv::ComPtr<_IData>(Data()).CopyTo(ppData); }

private:
    static constexpr uint8_t kRecorded = 0x10;
    static constexpr uint8_t kRestoreAlways = 0x20;
    static constexpr uint8_t kStandsForObject = 0x40;
    static_assert(((kRecorded | kRestoreAlways | kStandsForObject) & ~CCellValue::kMarkBits) == 0);
    void SetMark(uint8_t mark, bool on) noexcept
    {
        value.SetMarks(on ? uint8_t(value.Marks() | mark) : uint8_t(value.Marks() & ~mark));
    }
};

static_assert(sizeof(SLineCell) == 16);

// A line's cells in one block that holds their count before them: the line
// keeps a pointer where a vector kept three, and every line of a plan has one.
//
// A loaded line's block may be packed (Take): a cell whose value bytes are all
// 0 but its tag (an empty text, an unset date, a null GUID...), a new
// number's value (0, display and kept decimals -1) or a form its class shares
// is left out, and a byte by position tells a stored cell (its place among
// the stored ones) from a left-out one; the blocks whose cells are left out
// alike share those bytes and the left-out cells' (SPackPattern). A read through the const
// face sees every cell as it was. The first access of a left-out cell through
// the other face stores the left-out cells in a block of their own, and a
// stored cell never moves for it: a text seen in place in a cell stays where
// it was while other cells change, as in an unpacked block. Only data(),
// begin() and end() store every cell in one row again.
class CLineCells {
public:
    CLineCells() noexcept = default;
    // `count` cells as a new cell is; throws std::bad_alloc.
    explicit CLineCells(size_t count);
    // The cells of `cells`, moved here; throws std::bad_alloc (`cells` is left as it was then).
    explicit CLineCells(std::vector<SLineCell>&& cells);
    CLineCells(CLineCells&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    CLineCells& operator=(CLineCells&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    CLineCells(const CLineCells&) = delete;
    CLineCells& operator=(const CLineCells&) = delete;
    ~CLineCells() { clear(); }

    size_t size() const noexcept { return m_p ? (*m_p & kCountBits) : 0; }
    // Fetches the block's first bytes ahead of a walk over its cells (a
    // line's save), without reading them.
    void Prefetch() const noexcept
    {
        if (const char* p = reinterpret_cast<const char*>(m_p))
            for (size_t at = 0; at < kPrefetchBytes; at += 64)
                __builtin_prefetch(p + at);
    }
    bool empty() const noexcept { return !m_p; }
    // The cells in one row (Unpack).
    SLineCell* data() noexcept
    {
        Unpack();
        return m_p ? Row() : nullptr;
    }
    // A position below size() (there is a block then).
    SLineCell& operator[](size_t position) noexcept
    {
        return *m_p & kPacked ? PackedCell(position) : Row()[position];
    }
    const SLineCell& operator[](size_t position) const noexcept
    {
        return *m_p & kPacked ? PackedAt(position) : Row()[position];
    }
    SLineCell* begin() noexcept { return data(); }
    SLineCell* end() noexcept { return data() + size(); }
    // The cells as the const face reads them, with where they lie looked up
    // once for a walk over all of them (a line's save): valid while the
    // block is not changed.
    class CView {
    public:
        const SLineCell& operator[](size_t position) const noexcept
        {
            if (!m_entries)
                return m_row[position];
            const uint8_t entry = m_entries[position];
            return entry & kLeftOut ? m_leftOut[entry & ~kLeftOut] : m_row[entry];
        }

    private:
        friend class CLineCells;
        const SLineCell* m_row = nullptr;  // every cell, or a packed block's stored cells
        const uint8_t* m_entries = nullptr;  // a packed block's bytes by position
        const SLineCell* m_leftOut = nullptr;
    };
    CView View() const noexcept
    {
        CView v;
        if (!m_p)
            return v;
        if (!(*m_p & kPacked)) {
            v.m_row = Row();
            return v;
        }
        v.m_row = Stored();
        v.m_entries = Pattern()->Entries();
        v.m_leftOut = LeftOut() ? LeftOut() : Pattern()->Cells();
        return v;
    }
    void clear() noexcept;
    // Calls f(position, cell) for every stored cell in order (a left-out
    // cell not stored holds no data object).
    template <class F>
    void ForEachStored(F&& f) const
    {
        const size_t count = size();
        if (!count)
            return;
        if (!(*m_p & kPacked)) {
            for (size_t i = 0; i < count; ++i)
                f(i, Row()[i]);
            return;
        }
        const SPackPattern* pattern = Pattern();
        const uint8_t* entries = pattern->Entries();
        const SLineCell* stored = Stored();
        const SLineCell* leftOut = LeftOut();
        for (size_t i = 0; i < count; ++i) {
            if (!(entries[i] & kLeftOut))
                f(i, stored[entries[i]]);
            else if (leftOut)
                f(i, leftOut[entries[i] & ~kLeftOut]);
        }
    }

    // A block of the `count` cells at `cells`, whose bytes it takes (the
    // caller forgets them, destroying none): packed, the cells that hold no
    // value bytes but their tag, a new number's value or a shared form left out, when that makes it smaller. Throws
    // std::bad_alloc (nothing is taken then).
    static CLineCells Take(const SLineCell* cells, size_t count);

private:
    // Which cells of a packed block are left out and what they hold: a byte
    // by position (a stored cell's place; or kLeftOut and the left-out
    // cell's place among the left-out ones) up to four-byte room, then the
    // left-out cells' bytes. The blocks whose cells are left out alike (most
    // lines of a type) share one, kept for the process.
    struct SPackPattern {
        uint32_t count;
        uint32_t stored;
        const uint8_t* Entries() const noexcept { return reinterpret_cast<const uint8_t*>(this + 1); }
        const SLineCell* Cells() const noexcept
        {
            return reinterpret_cast<const SLineCell*>(Entries() + EntryBytes(count));
        }
    };
    static size_t EntryBytes(size_t count) noexcept { return (count + 3) & ~size_t(3); }
    // The shared pattern of these bytes (the bytes by position, room, the
    // left-out cells); throws std::bad_alloc.
    static const SPackPattern* Interned(const uint8_t* bytes, size_t count, size_t stored);

    // The count with the packed mark, then the cells. Packed: the count, the
    // pattern, the left-out cells' block (null until they are stored), then
    // the stored cells.
    static constexpr uint32_t kPacked = 0x80000000u;
    static constexpr uint32_t kCountBits = 0x7FFFFFFFu;
    static constexpr uint8_t kLeftOut = 0x80;
    static constexpr size_t kMaxPacked = 128;
    static constexpr size_t kPackedHead = 20;  // the count, the pattern, the left-out cells' block
    // A line's cells of a plan, most of them (the count and 31 cells).
    static constexpr size_t kPrefetchBytes = 512;
    static_assert(alignof(SLineCell) <= alignof(uint32_t));
    static uint32_t* Allocate(size_t count);
    const SPackPattern* Pattern() const noexcept
    {
        const SPackPattern* p = nullptr;
        std::memcpy(&p, m_p + 1, sizeof p);
        return p;
    }
    size_t StoredCount() const noexcept { return Pattern()->stored; }
    SLineCell* LeftOut() const noexcept
    {
        SLineCell* p = nullptr;
        std::memcpy(&p, m_p + 3, sizeof p);
        return p;
    }
    // The cells of an unpacked block.
    SLineCell* Row() const noexcept { return reinterpret_cast<SLineCell*>(m_p + 1); }
    // The stored cells of a packed block.
    SLineCell* Stored() const noexcept { return reinterpret_cast<SLineCell*>(m_p + kPackedHead / sizeof(uint32_t)); }
    const SLineCell& PackedAt(size_t position) const noexcept
    {
        const uint8_t entry = Pattern()->Entries()[position];
        if (!(entry & kLeftOut)) [[likely]]
            return Stored()[entry];
        return LeftOutAt(entry);
    }
    const SLineCell& LeftOutAt(uint8_t entry) const noexcept
    {
        if (const SLineCell* leftOut = LeftOut())
            return leftOut[entry & ~kLeftOut];
        return Pattern()->Cells()[entry & ~kLeftOut];
    }
    // A packed block's cell to change: a left-out one is stored first.
    SLineCell& PackedCell(size_t position) noexcept;
    // The left-out cells stored in a block of their own (its allocation
    // failing ends the process, as a noexcept caller's would).
    [[gnu::noinline]] void StoreLeftOut() noexcept;
    void Unpack() noexcept
    {
        if (m_p && (*m_p & kPacked)) [[unlikely]]
            Unpacked();
    }
    // Stores every cell in one row in a new block (as StoreLeftOut may end the process).
    [[gnu::noinline]] void Unpacked() noexcept;
    uint32_t* m_p = nullptr;
};

// The undo IDs of a line's held values by cell position, all 0 until one is
// given one: most lines of a plan never write an undo record of their cells,
// and those that do hold the IDs in one block beside the cells.
class CCellUndoIDs {
public:
    int At(size_t position) const noexcept { return m_p ? m_p[position] : 0; }
    // The ID of the cell at a position below `count`, the line's number of
    // cells; false when the block cannot be made (nothing changes then).
    bool Set(size_t position, int id, size_t count) noexcept;
    // The IDs of `count` cells, by position (the block is made only when one
    // of them is not 0); false when it cannot be made.
    bool Assign(const int* ids, size_t count) noexcept;
    // Room for a cell added after the `count` there are; false when the
    // block cannot be made larger (nothing changes then).
    bool Append(size_t count) noexcept;
    void Clear() noexcept { m_p.reset(); }
    bool Empty() const noexcept { return !m_p; }

private:
    std::unique_ptr<int[]> m_p;
};

using SLineScript = common::STypeScript;
using SLineModule = common::STypeModule;

// What a line takes from its type besides its cells: scripts, external
// modules and property pages. Most types have none of them, so a line holds
// these only when there are some.
struct SLineTypeParts {
    std::vector<SLineScript> scripts;
    std::vector<SLineModule> modules;
    std::vector<kv::Bstr> pages;
    bool Empty() const noexcept { return scripts.empty() && modules.empty() && pages.empty(); }
};

// What few lines of a plan hold, in one block a line makes for the first of
// them: the undo IDs of its held values (once it writes an undo record of its
// cells) and the parts its type gives it.
struct SLineExtras {
    CCellUndoIDs cellUndoIDs;
    std::unique_ptr<SLineTypeParts> typeParts;
    bool Empty() const noexcept { return cellUndoIDs.Empty() && !typeParts; }
};

// Everything a stream holds of one line, read in full before any of it
// replaces the line's state, so a damaged stream leaves the line untouched.
struct SLoadedLine;

class CLine : public kv::ComImpl<CLine, _ILine, ILine, IPersistUndo, ISpecifyPropertyPages, ICellValues,
                                 ISubLineWalk>,
              public CCacheableLine<CLine> {
public:
    CLine();
    void FinalRelease() noexcept;
    static std::span<const kv::DispMember> DispTable();

    ILine* AsLine() noexcept { return static_cast<ILine*>(this); }
    _ILine* AsDispatch() noexcept { return static_cast<_ILine*>(this); }

    // IUnknown: the faces the recalculation asks of every line are told by
    // their first word before the generic walk over every face.
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
    bool TypeNameIs(std::u16string_view name) const noexcept { return m_Type.Name() == name; }

    // ILine, _ILine, ISubLineWalk and IPersistUndo.
    KV_LINE_FACES

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) noexcept override;

    // ICellValues: straight from the cells' data objects, with no cell object.
    HRESULT ReadCellInt(int iCellID, int* piValue) noexcept override;
    HRESULT ReadCellDouble(int iCellID, double* pdValue) noexcept override;
    HRESULT ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept override;
    HRESULT ReadCellGuid(int iCellID, GUID* pValue) noexcept override;
    HRESULT ReadCellString(int iCellID, BSTR* pbstrValue) noexcept override;
    HRESULT FindCellID(LPCOLESTR pszName, int* piCellID) noexcept override;
    HRESULT ReadCellData(int iCellID, _IData** ppData) noexcept override;
    HRESULT ViewCellString(int iCellID, LPCOLESTR* ppszText, UINT* pcchText) noexcept override;
    HRESULT UpdateCellDate(int iCellID, const SYSTEMTIME* pValue) noexcept override;
    HRESULT PutCellInt(int iCellID, int value) noexcept override;
    HRESULT PutCellDouble(int iCellID, double value) noexcept override;
    HRESULT PutCellString(int iCellID, BSTR value) noexcept override;
    HRESULT PutCellDate(int iCellID, const SYSTEMTIME* pValue) noexcept override;
    HRESULT PutCellGuid(int iCellID, const GUID* pValue) noexcept override;
    HRESULT ReadCellStamps(const int* piCellIDs, UINT count, uint64_t* pLineStamp,
                           IDataChangeCount** ppCounters) noexcept override;

    // Used by the site object.
    ILineSite* Owner() const noexcept { return m_pLineSite.Get(); }
    ULONG OwnerCookie() const noexcept { return m_dwCookie; }

    // Used by the cell objects. A cell read here lasts until the line's
    // cells are next reached otherwise (CLineCells).
    const CLineCells& Cells() const noexcept { return m_Cells; }
    // The ID, name and flags of the cell at this position (below Cells().size()).
    const CCellKey& CellKey(size_t position) const noexcept { return m_Layout->Key(position); }
    // Makes the data object of the cell at this position when its value is
    // held; from then on the object holds the value.
    HRESULT MakeCellObject(size_t position) noexcept;

    bool IsModified() const noexcept { return m_Undo.modified; }

protected:
    ~CLine() override;

private:
    // The position of the cell of an ID, or -1.
    int CellPosition(int iCellID) const noexcept;
    // The position of the cell of an ID, with its data object made (MakeCellObject).
    HRESULT FindCellWithObject(int iCellID, size_t& position) noexcept;
    // Replaces the cells and their keys (as many), siting the cells' objects
    // (unless `siteObjects` is false: the caller sites them).
    void ReplaceCells(CLineCells&& cells, CCellLayoutRef&& layout, bool siteObjects = true) noexcept;
    // Reads a cell: from its held value, else from its data object (made
    // when the held value leaves the read to a conversion the object may make).
    template <class Held, class FromObject>
    HRESULT ReadCell(int iCellID, bool objectMayConvert, Held&& held, FromObject&& fromObject) noexcept;
    // A write of ICellValues: on the held value by held(value, changed)
    // (E_NOTIMPL leaves it to the object), else on the cell's data object,
    // made as ReadCellData makes it, by byObject(data).
    template <class Held, class ByObject>
    HRESULT PutCell(int iCellID, Held&& held, ByObject&& byObject) noexcept;
    // Adds the cell to `cells` and its key to `keys`, which have room for it.
    HRESULT AddCellFromInfo(ICellInfo* pInfo, std::vector<SLineCell>& cells, std::vector<CCellKey>& keys) noexcept;
    HRESULT SiteCell(size_t position) noexcept;
    // The site given to the cells' data objects and the sub-lines, made when
    // first asked for; null only when there is no memory for it.
    CSiteObject* SiteObject() noexcept;
    // A held value's undo record and its load (as its data object's would be).
    HRESULT SaveHeldValueUndo(size_t position, IUndoBuffer* pBuffer, int iFlags) noexcept;
    // The undo ID of a cell: its data object's, or the held value's (given
    // one from the buffer when it has none and a buffer is given, as an
    // object does).
    HRESULT CellUndoID(size_t position, IUndoBuffer* pBuffer, int& id) noexcept;
    HRESULT LoadHeldValueUndo(size_t position, IUndoStorage* pStorage, int iFlags) noexcept;
    // ViewCellString of a data object, and of an unmade one (made first).
    static HRESULT ViewObjectText(_IData* data, LPCOLESTR* ppszText, UINT* pcchText) noexcept;
    [[gnu::cold, gnu::noinline]] HRESULT ViewUnmadeCellText(size_t position, LPCOLESTR* ppszText,
                                                            UINT* pcchText) noexcept;
    void DetachCells() noexcept;
    // Every change of a held value, of the cells or of a cell's object
    // (made, replaced) comes here: the next ReadCellStamps takes a new stamp.
    void CellsChanged() noexcept { m_nCellsStamp = 0; }
    // The undo ID of the held value at a position (0 while it has none), and
    // its change; false when the block for it cannot be made (nothing changes then).
    int HeldUndoID(size_t position) const noexcept { return m_pExtras ? m_pExtras->cellUndoIDs.At(position) : 0; }
    bool SetHeldUndoID(size_t position, int id) noexcept;
    const SLineTypeParts* TypeParts() const noexcept { return m_pExtras ? m_pExtras->typeParts.get() : nullptr; }
    // Takes the type's parts (null for none); throws std::bad_alloc (nothing changes then).
    void SetTypeParts(std::unique_ptr<SLineTypeParts> parts);
    void DropExtrasIfEmpty() noexcept;
    const std::vector<SLineScript>& Scripts() const noexcept;
    const std::vector<SLineModule>& Modules() const noexcept;
    const std::vector<kv::Bstr>& PropPages() const noexcept;
    // Takes the three lists, in a block only when one of them has entries
    // (throws std::bad_alloc; the lists are left as they were then).
    static std::unique_ptr<SLineTypeParts> MakeTypeParts(std::vector<SLineScript>&& scripts,
                                                         std::vector<SLineModule>&& modules,
                                                         std::vector<kv::Bstr>&& pages);
    // This line as its sub-line list sees it during one call.
    SSubLineOwner SubLineOwner() noexcept;
    HRESULT SiteSubLine(ILine* line) noexcept;
    HRESULT ReadLine(IStream* pStream, IDataCache* pDataCache, SLoadedLine& out) noexcept;
    struct SCellRun;
    HRESULT ReadCell(class CStreamReader& r, IDataCache* pDataCache, SLineCell& cell, CCellKey& key, SCellRun& run,
                     size_t at) noexcept;
    HRESULT WriteLine(IStream* pStream, IDataCache* pDataCache) noexcept;
    void CommitLoaded(SLoadedLine& loaded) noexcept;
    HRESULT WriteUndoRecord(IUndoBuffer* pBuffer) noexcept;
    HRESULT ReadUndoRecord(IUndoBuffer* pBuffer) noexcept;

    // The type's ID, flags and name, shared with the lines of the same type.
    CLineTypeKey m_Type;
    CLineCells m_Cells;
    // The keys of m_Cells by position and where each ID stands, shared with
    // the lines whose cells have the same keys; empty while there are no cells.
    CCellLayoutRef m_Layout;
    // The held values' undo IDs and the type's scripts, modules and pages;
    // null while the line has none of them.
    std::unique_ptr<SLineExtras> m_pExtras;
    CSubLineList m_SubLines;
    // Made when a cell's data object or a sub-line is first sited: most
    // lines of a plan have neither (SiteObject).
    kv::ComPtr<CSiteObject> m_pSiteObject;
    // The undo ID and the "changed since the last record" mark.
    common::UndoSlot m_Undo;
    // The stamp ReadCellStamps answers, taken from kv::SharedSerial::LineCells
    // when asked for; 0 after any change of a held value but a date's (which
    // the stamp does not cover) or of a cell's data object (made, replaced).
    uint64_t m_nCellsStamp = 0;

    friend class CSiteObject;
};

// Creates a line of this library's class (for the module's class table and tests).
HRESULT CreateLine(ILine** ppLine) noexcept;

}  // namespace ostrel
