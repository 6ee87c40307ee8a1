// The selection's rules, its notifications, its record and its undo record.
#include "TableSelection.h"

#include "common/ByteIO.h"
#include "model/RecordIO.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

namespace selection_record {

// A stored count is checked against what a stream still holds; an undo
// record refuses a read past its end by itself.
HRESULT CheckItemRoom(IStream* stream, uint64_t bytes) noexcept { return model::CheckRoom(stream, bytes); }
// ReadRecord picks one of these two by the type of its source, so the same template serves the
// stream and the undo buffer without a branch.
HRESULT CheckItemRoom(IUndoBuffer*, uint64_t) noexcept { return S_OK; }

// Items are read in pieces of this many, so a damaged count allocates no
// more than the record really holds.
constexpr int32_t kItemsPerPiece = 256;

// The order of lines collected from cells: their 12 bytes compared as they
// lie in memory.
bool RawBytesLess(const SSelItem& a, const SSelItem& b) noexcept { return std::memcmp(&a, &b, sizeof a) < 0; }

}  // namespace selection_record

// Only fully nested items count: {2, 5, 7} is a cell, {2, 5, -1} a line, {2, -1, -1} a master,
// while {2, -1, 7} names a cell without its line and is None. The everything item has to be tested
// first, since its three -2 would pass the tests for -1 and come out as a cell.
SelItemSort SortOf(const SSelItem& item) noexcept
{
    if (item == kAllSelItem)
        return SelItemSort::All;
    if (item.master == -1)
        return SelItemSort::None;
    if (item.line == -1)
        return item.cell == -1 ? SelItemSort::Master : SelItemSort::None;
    return item.cell == -1 ? SelItemSort::Line : SelItemSort::Cell;
}

namespace {

// The -1 in the dropped field makes the result equal to a listed line, as items are compared by
// all three fields. An item that is already a line comes back unchanged.
SSelItem LineOf(const SSelItem& item) noexcept { return SSelItem{item.master, item.line, -1}; }
SSelItem MasterOf(const SSelItem& item) noexcept { return SSelItem{item.master, -1, -1}; }

}  // namespace

CTableSelection::CTableSelection() = default;

// Without a site the selection still changes, it is just not shown. The flag current is true where
// one cell alone becomes the selection or stops being it; cells in a group, lines, masters and
// everything are told with false.
void CTableSelection::Notify(const SSelItem& item, bool selected, bool current) const noexcept
{
    if (m_site)
        m_site->OnSelChange(item.master, item.line, item.cell, selected ? TRUE : FALSE, current ? TRUE : FALSE);
}

// Tells the site only: kind, current cell and list stay as they were, so the caller must set the
// new state afterwards. It has to run before m_current is overwritten, because a single cell is
// deselected through m_current and not through the list.
void CTableSelection::Clear() const noexcept
{
    if (m_kind == SK_NONE)
        return;
    if (m_kind == SK_CELL) {
        Notify(m_current, false, true);
        return;
    }
    for (const SSelItem& item : m_items)
        Notify(item, false, false);
}

// Does not deselect what was shown before; each caller has done that by the time it gets here.
// m_current is left alone too, so a caller that selects another cell sets it first.
void CTableSelection::Become(SelKind kind, const SSelItem& only, bool current)
{
    m_kind = kind;
    m_items.assign(1, only);
    Notify(only, true, current);
}

// Selecting again what is already selected alone returns early, without notifications and without
// marking the selection modified. Lines, masters and everything leave m_current as it is, so that
// a later Toggle can fall back to that cell.
void CTableSelection::Select(const SSelItem& item)
{
    switch (SortOf(item)) {
    case SelItemSort::None:
        Clear();
        m_kind = SK_NONE;
        m_current = kNoSelItem;
        m_items.assign(1, kNoSelItem);
        break;
    case SelItemSort::Cell:
        if (m_kind == SK_CELL && item == m_current)
            return;
        Clear();
        m_current = item;
        Become(SK_CELL, item, true);
        break;
    case SelItemSort::Line:
        // The list can be empty after a record with a count of 0 was read, so front() needs the
        // test.
        if (m_kind == SK_LINE && !m_items.empty() && item == m_items.front())
            return;
        Clear();
        Become(SK_LINE, item, false);
        break;
    case SelItemSort::Master:
        if (m_kind == SK_MASTER && !m_items.empty() && item == m_items.front())
            return;
        Clear();
        Become(SK_MASTER, item, false);
        break;
    case SelItemSort::All:
        if (m_kind == SK_ALL)
            return;
        Clear();
        Become(SK_ALL, kAllSelItem, false);
        break;
    }
    m_undo.modified = true;
}

void CTableSelection::ReplaceAll(SelKind kind, const SSelItem& item)
{
    // The old list has to be walked before Become overwrites it.
    for (const SSelItem& listed : m_items)
        Notify(listed, false, false);
    Become(kind, item, false);
}

// The caller has already deselected the line or master. For example, with {1, 4, 7} current, a
// click on line {1, 9, -1} and then a Ctrl+click on the same line select the cell {1, 4, 7} again.
// Without a current cell the list gets the one empty item that goes with SK_NONE.
void CTableSelection::BackToCurrent()
{
    if (SortOf(m_current) == SelItemSort::Cell) {
        Become(SK_CELL, m_current, true);
    } else {
        m_kind = SK_NONE;
        m_items.assign(1, kNoSelItem);
    }
}

void CTableSelection::Toggle(const SSelItem& item)
{
    // With nothing selected a Ctrl+click acts as a plain click, and Select sets the modified mark
    // itself.
    if (m_kind == SK_NONE) {
        Select(item);
        return;
    }
    const SelItemSort sort = SortOf(item);
    // Toggle cannot leave the selection of everything; that takes a Select.
    if (m_kind == SK_ALL || sort == SelItemSort::None)
        return;
    switch (m_kind) {
    case SK_CELL:
        // The only selected cell cannot be toggled off, and the early return keeps the modified
        // mark unchanged.
        if (sort == SelItemSort::Cell && item == m_current)
            return;
        ToggleFromCell(item, sort);
        break;
    case SK_CELLS:
        ToggleFromCells(item, sort);
        break;
    case SK_LINE:
    case SK_LINES:
        ToggleFromLines(item, sort);
        break;
    case SK_MASTER:
    case SK_MASTERS:
        ToggleFromMasters(item, sort);
        break;
    default:
        // A kind no rule knows (a damaged record): left as it is.
        return;
    }
    m_undo.modified = true;
}

void CTableSelection::ToggleFromCell(const SSelItem& item, SelItemSort sort)
{
    // A copy, because m_current is replaced below while the old cell is still needed for the list
    // and its notification.
    const SSelItem c = m_current;
    // The old cell is deselected with its current mark; if it stays in the group, it is then
    // selected again without the mark.
    Notify(c, false, true);
    switch (sort) {
    case SelItemSort::Cell:
        m_kind = SK_CELLS;
        m_current = item;
        m_items = {c, item};
        Notify(c, true, false);
        Notify(item, true, false);
        break;
    case SelItemSort::Line:
    case SelItemSort::Master: {
        const bool line = sort == SelItemSort::Line;
        // The old cell is widened to the granularity of the clicked item. From cell {1, 4, 7},
        // line {1, 4, -1} gives SK_LINE with that line alone, while line {1, 6, -1} gives SK_LINES
        // with {1, 4, -1} and {1, 6, -1}. m_current remains {1, 4, 7} in both cases.
        const SSelItem own = line ? LineOf(c) : MasterOf(c);
        if (own == item) {
            m_kind = line ? SK_LINE : SK_MASTER;
            m_items = {item};
        } else {
            m_kind = line ? SK_LINES : SK_MASTERS;
            m_items = {own, item};
            Notify(own, true, false);
        }
        Notify(item, true, false);
        break;
    }
    // Only the everything item gets here, as Toggle turns away None.
    default:
        Become(SK_ALL, kAllSelItem, false);
        break;
    }
}

void CTableSelection::ToggleFromCells(const SSelItem& item, SelItemSort sort)
{
    if (sort == SelItemSort::Cell) {
        const auto at = std::find(m_items.begin(), m_items.end(), item);
        if (at == m_items.end()) {
            m_current = item;
            m_items.push_back(item);
            Notify(item, true, false);
            return;
        }
        m_items.erase(at);
        // When the current cell itself is taken away, the last one in the list becomes current.
        if (item == m_current && !m_items.empty())
            m_current = m_items.back();
        Notify(item, false, false);
        // One cell left is SK_CELL again, where the cell is also the current one. It was shown as
        // a plain group member, so it is deselected that way and selected anew with the current
        // mark.
        if (m_items.size() == 1) {
            m_kind = SK_CELL;
            m_current = m_items.front();
            Notify(m_current, false, false);
            Notify(m_current, true, true);
        }
        return;
    }
    // The cells are only deselected here; the list is kept, since the lines are derived from it
    // further down.
    for (const SSelItem& cell : m_items)
        Notify(cell, false, false);
    if (sort == SelItemSort::Master) {
        Become(SK_MASTER, item, false);
        return;
    }
    if (sort == SelItemSort::All) {
        Become(SK_ALL, kAllSelItem, false);
        return;
    }
    // The selected cells become their lines, each once, and the clicked line joins them. Cells {1,
    // 4, 7}, {1, 4, 8} and {1, 6, 7} with line {1, 6, -1} give {1, 4, -1} and {1, 6, -1}.
    std::vector<SSelItem> lines;
    for (const SSelItem& cell : m_items) {
        const SSelItem line = LineOf(cell);
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    // This is byte order, not numeric order: on a little-endian machine 256 sorts before 1.
    // Duplicates are already gone, so it only settles the order of the list and of the
    // notifications.
    std::sort(lines.begin(), lines.end(), selection_record::RawBytesLess);
    // All cells lay in the clicked line, so the result is a single line and not a group of one.
    if (lines.size() == 1 && lines.front() == item) {
        Become(SK_LINE, item, false);
        return;
    }
    m_kind = SK_LINES;
    m_items.clear();
    for (const SSelItem& line : lines) {
        // The clicked line is left out here because it is appended once at the end.
        if (line == item)
            continue;
        m_items.push_back(line);
        Notify(line, true, false);
    }
    m_items.push_back(item);
    Notify(item, true, false);
}

void CTableSelection::ToggleFromLines(const SSelItem& item, SelItemSort sort)
{
    if (sort == SelItemSort::Master || sort == SelItemSort::All) {
        ReplaceAll(sort == SelItemSort::Master ? SK_MASTER : SK_ALL, sort == SelItemSort::Master ? item : kAllSelItem);
        return;
    }
    // A cell stands for its line while lines are selected: Ctrl+click on {1, 4, 7} toggles {1, 4,
    // -1}.
    const SSelItem line = LineOf(item);
    if (m_kind == SK_LINE) {
        if (!m_items.empty() && line == m_items.front()) {
            Notify(line, false, false);
            BackToCurrent();
            return;
        }
        m_kind = SK_LINES;
        m_items.push_back(line);
        Notify(line, true, false);
        return;
    }
    const auto at = std::find(m_items.begin(), m_items.end(), line);
    if (at == m_items.end()) {
        m_items.push_back(line);
        Notify(line, true, false);
        return;
    }
    m_items.erase(at);
    Notify(line, false, false);
    // The remaining line is already shown selected and lines carry no current mark, so only the
    // kind changes.
    if (m_items.size() == 1)
        m_kind = SK_LINE;
}

void CTableSelection::ToggleFromMasters(const SSelItem& item, SelItemSort sort)
{
    if (sort == SelItemSort::All) {
        ReplaceAll(SK_ALL, kAllSelItem);
        return;
    }
    // Lines and cells count as their master here, so {3, 2, 5} toggles {3, -1, -1}; only the
    // everything item replaces the list.
    const SSelItem master = MasterOf(item);
    if (m_kind == SK_MASTER) {
        if (!m_items.empty() && master == m_items.front()) {
            Notify(master, false, false);
            BackToCurrent();
            return;
        }
        m_kind = SK_MASTERS;
        m_items.push_back(master);
        Notify(master, true, false);
        return;
    }
    const auto at = std::find(m_items.begin(), m_items.end(), master);
    if (at == m_items.end()) {
        m_items.push_back(master);
        Notify(master, true, false);
        return;
    }
    m_items.erase(at);
    Notify(master, false, false);
    if (m_items.size() == 1)
        m_kind = SK_MASTER;
}

// The item is cut down to the listed granularity, so cell {1, 4, 7} is selected when master {1,
// -1, -1} is. The reverse does not hold: a master is not reported while lines are listed. The
// tests for negative fields keep the placeholder item from matching.
bool CTableSelection::IsSelected(const SSelItem& item) const noexcept
{
    switch (m_kind) {
    case SK_CELL:
    case SK_CELLS:
        return item.master >= 0 && item.line >= 0 && item.cell >= 0 && IndexOf(item) >= 0;
    case SK_LINE:
    case SK_LINES:
        return item.master >= 0 && item.line >= 0 && IndexOf(LineOf(item)) >= 0;
    case SK_MASTER:
    case SK_MASTERS:
        return item.master >= 0 && IndexOf(MasterOf(item)) >= 0;
    case SK_ALL:
        return true;
    default:
        return false;
    }
}

// All three fields must match, with no widening: a cell inside a listed line gives -1.
int CTableSelection::IndexOf(const SSelItem& item) const noexcept
{
    const auto at = std::find(m_items.begin(), m_items.end(), item);
    return at == m_items.end() ? -1 : int(at - m_items.begin());
}

// ---- the record -------------------------------------------------------------------

template <class Sink>
HRESULT CTableSelection::WriteRecord(Sink* sink) const noexcept
{
    // The record takes 4 bytes for the kind, 12 for the current cell, 4 for the count and 12 for
    // each item, so two cells take 44. ReadRecord relies on this order.
    HRESULT hr = common::WriteValue(sink, m_kind);
    if (SUCCEEDED(hr))
        hr = common::WriteValue(sink, m_current);
    if (SUCCEEDED(hr))
        hr = common::WriteValue(sink, int32_t(m_items.size()));
    for (size_t i = 0; SUCCEEDED(hr) && i < m_items.size(); ++i)
        hr = common::WriteValue(sink, m_items[i]);
    return hr;
}

template <class Source>
HRESULT CTableSelection::ReadRecord(Source* source) noexcept
{
    HRESULT hr = common::ReadValue(source, m_kind);
    if (SUCCEEDED(hr))
        hr = common::ReadValue(source, m_current);
    int32_t count = 0;
    if (SUCCEEDED(hr))
        hr = common::ReadValue(source, count);
    if (FAILED(hr))
        return hr;
    if (count < 0)
        return E_FAIL;
    // The product is formed in 64 bits, since the largest count times 12 does not fit in 32.
    if (FAILED(hr = selection_record::CheckItemRoom(source, uint64_t(count) * sizeof(SSelItem))))
        return hr;
    // Growing the list can throw, which must not leave a noexcept method. The items gather in a
    // local list that replaces m_items only at the end; 600 items arrive as 256, 256 and 88.
    return common::Guarded([&]() -> HRESULT {
        std::vector<SSelItem> items;
        SSelItem piece[selection_record::kItemsPerPiece];
        for (int32_t left = count; left > 0;) {
            const int32_t k = std::min(left, selection_record::kItemsPerPiece);
            if (HRESULT r = common::ReadExact(source, piece, ULONG(k * sizeof(SSelItem))); FAILED(r))
                return r;
            items.insert(items.end(), piece, piece + k);
            left -= k;
        }
        m_items = std::move(items);
        return S_OK;
    });
}

HRESULT CTableSelection::Save(IStream* stream) const noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return WriteRecord(stream);
}

HRESULT CTableSelection::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return ReadRecord(stream);
}

HRESULT CTableSelection::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    return m_undo.Save(buffer, flags, [this](IUndoBuffer* record) { return WriteRecord(record); });
}

HRESULT CTableSelection::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    return m_undo.Load(storage, flags, [this](IUndoBuffer* record) {
        // After a successful load the selection equals the stored record and so no longer counts
        // as modified; a failed one leaves the mark alone.
        HRESULT hr = ReadRecord(record);
        if (SUCCEEDED(hr))
            m_undo.modified = false;
        return hr;
    });
}

}  // namespace tavrin
