// CSubLineList: the ordered sub-lines of a line with their type index, and the
// sub-line methods of ILine and _ILine over them (counting, listing, lookups,
// insertion, removal, moves and level changes, each announced to the line's
// owner). Every line class of the tree keeps its sub-lines in one; the few
// rules in which line classes differ are named in SSubLineRules.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/serial.h>

#include "idl/QMDataSetLibrary.h"
#include "idl/SubLineWalk.h"
#include "idl/Undo.h"

#include "common/GuidHash.h"

#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

namespace ostrel {

struct SSubLine {
    kv::ComPtr<ILine> line;
    // The line's type as the list last indexed it (set by the list), as its
    // place in the process's table of sub-line types: the counts, lists and
    // walks of one type at the first level go by it.
    uint32_t type = 0;
    int iRestoreMark = 0;

    // The line's undo face, asked for when a record is written or read
    // (null when the line has none): most lines never meet an undo, and an
    // entry keeps no second pointer for it.
    kv::ComPtr<IPersistUndo> Undo() const noexcept
    {
        kv::ComPtr<IPersistUndo> undo;
        if (line)
            line->QueryInterface(IID_IPersistUndo, undo.PutVoid());
        return undo;
    }
};

// What sets one line class's sub-lines apart.
struct SSubLineRules {
    // A request aimed below a direct sub-line, and a move one level up, go to
    // the host line only when it answers to this interface.
    const IID& hostInterface;
    // Null: a sub-line counts under the type name it answers itself. Set:
    // every direct sub-line counts under this name (or an empty one), and
    // under no other, without being asked.
    const char16_t* everySubLineIs;
    // Whether a sub-line a script adds runs its "OnCreate" script.
    bool runsOnCreate;
    // Whether the script collection describes a bad index in error information.
    bool describeBadIndex;
    // The interface a line given to DelSubLine must answer to.
    const IID& deletableInterface;
};

// The holding line as its list sees it during one call.
struct SSubLineOwner {
    ILine* self;
    ILineSite* site;  // the holding line's owner, or null
    ULONG cookie;     // the holding line's cookie with that owner
    GUID lineID;
    ILineSite* siteForSubLines;
    bool& modified;  // set when the list changes
    const SSubLineRules& rules;
};

class CSubLineList {
public:
    // The entries in their order, for the stream and undo code. erase()
    // leaves the types behind: Replace() or Reindex() follows it. Every
    // change of which lines a list holds, in what order and of what types
    // advances kv::SharedSerial::LineTrees (erase, Replace, Reindex and
    // the insertion, removal, move and level change below; a line's ID and
    // site advance it in CCacheableLine); a writable entry serves its
    // restore mark and its line's site only.
    size_t size() const noexcept { return Entries().size(); }
    bool empty() const noexcept { return Entries().empty(); }
    // A position below size() (there is a block then).
    SSubLine& operator[](size_t i) noexcept { return m_p->entries[i]; }
    const SSubLine& operator[](size_t i) const noexcept { return m_p->entries[i]; }
    SSubLine* begin() noexcept { return m_p ? m_p->entries.data() : nullptr; }
    SSubLine* end() noexcept { return m_p ? m_p->entries.data() + m_p->entries.size() : nullptr; }
    const SSubLine* begin() const noexcept { return Entries().data(); }
    const SSubLine* end() const noexcept { return Entries().data() + Entries().size(); }
    // An entry between begin() and end().
    void erase(SSubLine* at) noexcept
    {
        m_p->entries.erase(m_p->entries.begin() + (at - m_p->entries.data()));
        kv::AdvanceSerial(kv::SharedSerial::LineTrees);
    }
    // Room for n entries, taken whole when the count is known (a load): a
    // list grown one entry at a time keeps up to twice the room it needs.
    void Reserve(size_t n) noexcept
    {
        try {
            if (n)
                Block().entries.reserve(n);
        } catch (const std::bad_alloc&) {
            // The list grows as it needs instead.
        }
    }
    // Puts these entries in place of the list's (which are answered) and
    // indexes them; sites are left to the caller.
    std::vector<SSubLine> Replace(std::vector<SSubLine> entries) noexcept;
    // Takes the entries' types again, after they may have changed.
    void Reindex() noexcept;
    // The position of the direct sub-line with this ID, or -1.
    int Find(const GUID& id) const noexcept;
    // Sites a sub-line on the holding line; its cookie is its own interface
    // pointer value.
    static HRESULT SiteSubLine(const SSubLineOwner& o, ILine* line) noexcept;

    // ILine
    // A line with no sub-lines (most of a plan's), the count of every direct
    // sub-line and a direct type the list holds none of are answered here,
    // where the line's own method reads them; the rest is counted below.
    HRESULT GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept
    {
        if (piCount && (!m_p || bOnlyFirstLevel)) {
            if (guidTypeID == GUID_NULL) {
                *piCount = m_p ? int(m_p->entries.size()) : 0;
                return S_OK;
            }
            if (!MayHoldType(guidTypeID)) {
                *piCount = 0;
                return S_OK;
            }
        }
        return CountSubLines(guidTypeID, piCount, bOnlyFirstLevel);
    }
    HRESULT GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept;
    HRESULT GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept;
    // ISubLineWalk: the lines GetSubLines lists, in its order.
    HRESULT WalkSubLines(GUID guidTypeID, int bOnlyFirstLevel, PFN_VISIT_SUBLINE visit, void* context) noexcept;
    HRESULT GetSubLineCountByTypeName(const SSubLineOwner& o, const OLECHAR* pwcTypeName, int* piCount,
                                      int bOnlyFirstLevel) noexcept;
    HRESULT GetSubLinesByTypeName(const SSubLineOwner& o, const OLECHAR* pwcTypeName, tagCAUNK* pLines,
                                  int bOnlyFirstLevel) noexcept;
    // Without the line's own cache: the line asks that first.
    HRESULT GetSubLine(GUID guidID, ILine** ppLine) noexcept;
    HRESULT InsertSubLine(const SSubLineOwner& o, INSERT_SUBLINE_STRUCT* pInsert) noexcept;
    HRESULT RemoveSubLine(const SSubLineOwner& o, GUID guidID, ILine** ppLine) noexcept;
    HRESULT MoveSubLine(const SSubLineOwner& o, GUID guidID, GUID guidPosID, int iPos) noexcept;
    HRESULT ChangeLineLevel(const SSubLineOwner& o, GUID guidLineID, int bDir, int bTestOnly) noexcept;
    HRESULT RemoveAllSubLines() noexcept;

    // _ILine
    HRESULT get_SubLines(const SSubLineOwner& o, const VARIANT& varType, _ILines** ppLines) noexcept;
    HRESULT AddSubLine(const SSubLineOwner& o, BSTR bstrTypeName, int iPos, const VARIANT& varPosLine,
                       _ILine** ppNewLine) noexcept;
    HRESULT DelSubLine(const SSubLineOwner& o, _ILine* pDelLine) noexcept;

private:
    // A list shorter than this finds a type's entries by their kept types,
    // in the one block it reads anyway; a longer one keeps an index of the
    // positions of each type.
    static constexpr size_t kIndexedFrom = 9;
    // A line's sub-lines come in a few types: the index is a short list.
    struct STypeIndexEntry {
        GUID type;
        std::vector<int> positions;
    };
    STypeIndexEntry* FindType(const GUID& type) noexcept;
    const STypeIndexEntry* FindType(const GUID& type) const noexcept;
    // The number of direct sub-lines of a type, and a visit of each in
    // order until `visit` answers false (then false).
    size_t CountOfType(const GUID& type) const noexcept;
    // GetSubLineCount of a list that holds sub-lines, or with no count to fill.
    HRESULT CountSubLines(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept;
    template <class Visit>
    bool ForEachOfType(const GUID& type, Visit&& visit) const noexcept;

    // Takes the type of the entry at this position, appended last.
    void AppendToIndex(size_t position) noexcept;
    // Indexes every entry by its kept type when the list is long enough; on
    // failure the list goes without the index.
    void BuildIndex() noexcept;
    static HRESULT TypeInfoFor(const SSubLineOwner& o, const INSERT_SUBLINE_STRUCT& s,
                               kv::ComPtr<ILineTypeInfo>& info) noexcept;
    static HRESULT AssignNewIDs(ILine* line) noexcept;
    // Whether the entry's kept type is this one.
    static bool IsOfType(const SSubLine& s, const GUID& type) noexcept;
    // Keeps the type the entry's line tells and returns it.
    static GUID TakeType(SSubLine& s) noexcept;
    static bool CountsUnder(const SSubLineOwner& o, ILine* line, std::u16string_view name) noexcept;

    // One bit of the 64 for each type, from its hash: a type asked for on
    // every step of a recalculation is mostly one the line holds none of, and
    // a clear bit says so without reading the entries.
    static uint64_t TypeBit(const GUID& type) noexcept { return uint64_t(1) << (uint64_t(common::GuidHash{}(type)) >> 58); }
    bool MayHoldType(const GUID& type) const noexcept { return m_p && (m_p->typeBits & TypeBit(type)) != 0; }

    // The entries, their index and their types' bits, in a block made for
    // the first entry: most lines of a plan (a job's resources and links)
    // have no sub-lines, and keep one null pointer.
    struct SBlock {
        std::vector<SSubLine> entries;
        // Null while the list is short (see kIndexedFrom): most lines have a
        // few sub-lines, and keep no room for an index.
        std::unique_ptr<std::vector<STypeIndexEntry>> index;
        // The bits of the entries' kept types (TypeBit); after an erase it may
        // keep the bit of a type no longer held until the list is indexed again.
        uint64_t typeBits = 0;
    };
    std::unique_ptr<SBlock> m_p;
    static const std::vector<SSubLine> kNoEntries;
    const std::vector<SSubLine>& Entries() const noexcept { return m_p ? m_p->entries : kNoEntries; }
    // The block, made when there is none; throws std::bad_alloc.
    SBlock& Block()
    {
        if (!m_p)
            m_p = std::make_unique<SBlock>();
        return *m_p;
    }
    bool Indexed() const noexcept { return m_p && m_p->index && !m_p->index->empty(); }
};

}  // namespace ostrel
