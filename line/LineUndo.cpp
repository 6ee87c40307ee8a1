// The line's undo record: its structure only. Cell values and sub-lines keep
// records of their own under their own undo IDs.
#include "Line.h"

#include <kvcom/module.h>

#include "SiteObject.h"
#include "common/Guarded.h"
#include "UndoIO.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

constexpr uint8_t kUndoVersion = 1;

// A null `undo`, or a call that leaves `id` alone, gives 0.
int UndoIDOf(IPersistUndo* undo, IUndoBuffer* buffer) noexcept
{
    int id = 0;
    if (undo)
        undo->GetUndoID(buffer, &id);
    return id;
}

GUID ClassOf(IPersistUndo* undo) noexcept
{
    GUID clsid{};
    if (undo)
        undo->GetClassID(&clsid);
    return clsid;
}

// Null for a cell with no object and for an object with no undo interface, so callers test it.
kv::ComPtr<IPersistUndo> UndoOfCellObject(const SLineCell& cell) noexcept
{
    kv::ComPtr<IPersistUndo> undo;
    if (cell.Data())
        cell.Data()->QueryInterface(IID_IPersistUndo, undo.PutVoid());
    return undo;
}

// A held or unmade value answers the class it stands for, so ReadUndoRecord can create an object
// from the record whichever form the cell had.
GUID CellClassOf(const SLineCell& cell) noexcept
{
    return cell.Data() ? ClassOf(UndoOfCellObject(cell).Get()) : cell.value.Class();
}

}  // namespace

// `position` must be below the cell count. With a null buffer this only looks: no object is made,
// and an unmade cell or a held value without an ID gives 0, so ReadUndoRecord can search the cells
// without changing them. With a buffer, a held value that has no ID is given a new one.
HRESULT CLine::CellUndoID(size_t position, IUndoBuffer* buffer, int& id) noexcept
{
    if (m_Cells[position].value.Unmade()) {
        // An unmade object has no undo ID until one is given: its object
        // takes it, as a made one would.
        if (!buffer) {
            id = 0;
            return S_OK;
        }
        KV_TRY(MakeCellObject(position));
    }
    const SLineCell& cell = m_Cells[position];
    if (cell.Data()) {
        id = UndoIDOf(UndoOfCellObject(cell).Get(), buffer);
        return S_OK;
    }
    id = HeldUndoID(position);
    if (id == 0 && buffer) {
        buffer->NewObjectID(&id);
        // Kept by position, as a held value has no object to remember it; later records then name
        // this cell by the same ID.
        if (!SetHeldUndoID(position, id))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CLine::GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept
{
    return m_Undo.GetID(pBuffer, piID);
}

HRESULT CLine::SetUndoID(int iID) noexcept
{
    return m_Undo.SetID(iID);
}

// The record is a bare run of fields with a count before each list, so ReadUndoRecord must take
// them in this very order. A line with one script, no pages and two cells writes the counts 1, 0
// and 2, each followed by its entries, and then the count of its sub-lines.
HRESULT CLine::WriteUndoRecord(IUndoBuffer* pBuffer) noexcept
{
    CUndoWriter w(pBuffer);
    KV_TRY(w.U8(kUndoVersion));
    KV_TRY(w.Guid(m_LineID));
    KV_TRY(w.Guid(m_Type.Id()));
    KV_TRY(w.Text(m_Type.Name().c_str()));
    KV_TRY(w.I32(int32_t(Scripts().size())));
    for (const SLineScript& s : Scripts()) {
        KV_TRY(w.Text(s.name));
        KV_TRY(w.Text(s.text));
    }
    KV_TRY(w.I32(int32_t(PropPages().size())));
    for (const kv::Bstr& p : PropPages())
        KV_TRY(w.Text(p));
    KV_TRY(w.I32(int32_t(m_Cells.size())));
    for (size_t i = 0; i < m_Cells.size(); ++i) {
        const SLineCell& c = m_Cells[i];
        const CCellKey& key = CellKey(i);
        KV_TRY(w.U8(1));
        KV_TRY(w.I32(key.Id()));
        KV_TRY(w.Text(key.Name()));
        KV_TRY(w.I32(key.Flags()));
        KV_TRY(w.Guid(CellClassOf(c)));
        int undoID = 0;
        // Asked after the class and key are written, since it may make the object of an unmade
        // cell and so change the cell.
        KV_TRY(CellUndoID(i, pBuffer, undoID));
        KV_TRY(w.I32(undoID));
    }
    KV_TRY(w.I32(int32_t(m_SubLines.size())));
    for (const SSubLine& s : m_SubLines) {
        const kv::ComPtr<IPersistUndo> undo = s.Undo();
        KV_TRY(w.Guid(ClassOf(undo)));
        KV_TRY(w.I32(UndoIDOf(undo, pBuffer)));
    }
    return S_OK;
}

// Saves the line's own structure, then the cells, then the sub-lines, the order in which LoadUndo
// loads them. The first failure ends the walk.
HRESULT CLine::SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept
{
    HRESULT hr = m_Undo.Save(pBuffer, iFlags, [&](IUndoBuffer* record) { return WriteUndoRecord(record); });
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < m_Cells.size(); ++i) {
        // An unmade object writes its record as the object it stands for.
        if (m_Cells[i].value.Unmade() && FAILED(hr = MakeCellObject(i)))
            return hr;
        const SLineCell& c = m_Cells[i];
        if (!c.Data()) {
            if (c.value.Held() && FAILED(hr = SaveHeldValueUndo(i, pBuffer, iFlags)))
                return hr;
            continue;
        }
        kv::ComPtr<IPersistUndo> undo = UndoOfCellObject(c);
        if (undo && FAILED(hr = undo->SaveUndo(pBuffer, iFlags)))
            return hr;
    }
    // Copy: a child's undo must not see this list change under it.
    std::vector<kv::ComPtr<IPersistUndo>> subs;
    KV_TRY(common::Guarded([&] {
        for (const SSubLine& s : m_SubLines)
            subs.push_back(s.Undo());
        return S_OK;
    }));
    for (auto& s : subs)
        if (s && FAILED(hr = s->SaveUndo(pBuffer, iFlags)))
            return hr;
    return S_OK;
}

// Works in two halves: the whole record is read and new objects are made in locals, then the line
// is changed in a run with no early return. A failure in the first half leaves the line's lists as
// they were, and the locals release what was created.
HRESULT CLine::ReadUndoRecord(IUndoBuffer* pBuffer) noexcept
{
    CUndoReader r(pBuffer);
    uint8_t version = 0;
    GUID lineID{}, typeID{};
    std::u16string typeName;
    KV_TRY(r.U8(version));
    KV_TRY(r.Guid(lineID));
    KV_TRY(r.Guid(typeID));
    KV_TRY(r.Text(typeName));
    // The record leaves the type's flags as they are.
    CLineTypeKey type;
    KV_TRY(common::Guarded([&] {
        type.Assign(typeID, m_Type.Flags(), typeName);
        return S_OK;
    }));

    int32_t count = 0;
    std::vector<SLineScript> scripts;
    KV_TRY(r.Count(count));
    for (int32_t i = 0; i < count; ++i) {
        std::u16string name, text;
        KV_TRY(r.Text(name));
        KV_TRY(r.Text(text));
        scripts.push_back({kv::Bstr(name), kv::Bstr(text)});
    }
    std::vector<kv::Bstr> pages;
    KV_TRY(r.Count(count));
    for (int32_t i = 0; i < count; ++i) {
        std::u16string page;
        KV_TRY(r.Text(page));
        pages.emplace_back(page);
    }
    // The record keeps no modules: the line's stay. Their block is made
    // before anything of the line changes.
    std::unique_ptr<SLineTypeParts> newParts;
    if (!TypeParts() && (!scripts.empty() || !pages.empty())) {
        KV_TRY(common::Guarded([&] {
            newParts = std::make_unique<SLineTypeParts>();
            return S_OK;
        }));
    }

    // Cells: reuse the cell whose data object has the recorded undo ID,
    // recreate the others from their class IDs. Nothing of the line changes
    // until the whole record has been read.
    std::vector<SLineCell> cells;
    std::vector<CCellKey> keys;
    std::vector<int> heldUndoIDs;  // of the held values in `cells`
    std::vector<bool> cellUsed(m_Cells.size());
    KV_TRY(r.Count(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t mark = 0;
        int32_t id = 0, flags = 0, undoID = 0;
        std::u16string name;
        GUID clsid{};
        KV_TRY(r.U8(mark));
        KV_TRY(r.I32(id));
        KV_TRY(r.Text(name));
        KV_TRY(r.I32(flags));
        KV_TRY(r.Guid(clsid));
        KV_TRY(r.I32(undoID));
        size_t found = m_Cells.size();
        // The first unused match wins, and the new list follows the record's order. Present cells
        // with IDs 5, 7 and 9 and a record of 9, 5 give found = 2, then 0; cell 1 stays unused and
        // loses its site further down. Empty cells are passed over, so they can't match an ID of
        // 0.
        for (size_t k = 0; k < m_Cells.size() && found == m_Cells.size(); ++k) {
            int kept = 0;
            if (!cellUsed[k] && (m_Cells[k].Data() || m_Cells[k].value.Held() || m_Cells[k].value.Unmade()) &&
                SUCCEEDED(CellUndoID(k, nullptr, kept)) && kept == undoID)
                found = k;
        }
        if (found < m_Cells.size()) {
            cellUsed[found] = true;
            try {
                // A copy, since m_Cells must stay whole in case a later read fails. This cell
                // still has its content, so its load isn't forced.
                SLineCell cell = m_Cells[found];
                cell.SetRestoreAlways(false);
                // A matched cell keeps its present key; the ID, name and flags just read serve a
                // recreated one. The three vectors grow together, so index i means the same cell
                // in each.
                keys.push_back(CellKey(found));
                cells.push_back(std::move(cell));
                heldUndoIDs.push_back(HeldUndoID(found));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            continue;
        }
        SLineCell cell;
        CCellKey key;
        KV_TRY(common::Guarded([&] {
            key.Assign(id, name, flags);
            return S_OK;
        }));
        kv::ComPtr<_IData> object;
        KV_TRY(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, object.PutVoid()));
        if (!object)
            return E_FAIL;
        cell.SetData(std::move(object));
        if (kv::ComPtr<IPersistUndo> undo = UndoOfCellObject(cell))
            undo->SetUndoID(undoID);
        // The new object has yet to get its content: this mark makes LoadUndo add UNDO_LOAD_ALWAYS
        // to its flags. A reused cell has the mark cleared instead.
        cell.SetRestoreAlways(true);
        try {
            keys.push_back(std::move(key));
            cells.push_back(std::move(cell));
            heldUndoIDs.push_back(0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    CCellLayoutRef layout;
    CLineCells madeCells;
    try {
        layout = CCellLayout::Of(keys);
        madeCells = CLineCells(std::move(cells));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    CCellUndoIDs undoIDs;
    if (!undoIDs.Assign(heldUndoIDs.data(), heldUndoIDs.size()))
        return E_OUTOFMEMORY;
    // The line's block for the IDs and parts, made before anything changes.
    std::unique_ptr<SLineExtras> newExtras;
    // Made only when there is something to put in it, and here, where lack of memory can still end
    // the read with the line unchanged.
    if (!m_pExtras && (newParts || !undoIDs.Empty())) {
        newExtras.reset(new (std::nothrow) SLineExtras());
        if (!newExtras)
            return E_OUTOFMEMORY;
    }

    std::vector<SSubLine> subs;
    std::vector<bool> subUsed(m_SubLines.size());
    KV_TRY(r.Count(count));
    for (int32_t i = 0; i < count; ++i) {
        GUID clsid{};
        int32_t undoID = 0;
        KV_TRY(r.Guid(clsid));
        KV_TRY(r.I32(undoID));
        size_t found = m_SubLines.size();
        for (size_t k = 0; k < m_SubLines.size() && found == m_SubLines.size(); ++k)
            if (!subUsed[k] && UndoIDOf(m_SubLines[k].Undo(), nullptr) == undoID)
                found = k;
        if (found < m_SubLines.size()) {
            subUsed[found] = true;
            SSubLine entry = m_SubLines[found];
            entry.iRestoreMark = 0;
            subs.push_back(std::move(entry));
            continue;
        }
        SSubLine entry;
        KV_TRY(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILine, entry.line.PutVoid()));
        if (!entry.line)
            return E_FAIL;
        if (const kv::ComPtr<IPersistUndo> undo = entry.Undo())
            undo->SetUndoID(undoID);
        // The mark does two jobs: a non-zero one gets the sub-line sited at the end of this
        // method, and LoadUndo adds it to the load flags.
        entry.iRestoreMark = UNDO_LOAD_ALWAYS;
        subs.push_back(std::move(entry));
    }

    SetID(lineID);
    m_Type = std::move(type);
    // Must come before the parts, which are stored in it: whenever newParts is set, either
    // m_pExtras existed already or newExtras was made.
    if (newExtras)
        m_pExtras = std::move(newExtras);
    if (newParts)
        m_pExtras->typeParts = std::move(newParts);
    if (SLineTypeParts* parts = m_pExtras ? m_pExtras->typeParts.get() : nullptr) {
        parts->scripts = std::move(scripts);
        parts->pages = std::move(pages);
        if (parts->Empty())
            m_pExtras->typeParts.reset();
    }
    // An object the record leaves out may live on through other holders, so it is told it has no
    // site. This runs before ReplaceCells, while cellUsed still matches the positions in m_Cells.
    for (size_t k = 0; k < m_Cells.size(); ++k)
        if (!cellUsed[k]) {
            kv::ComPtr<IData> data;
            if (m_Cells[k].Data() && m_Cells[k].Data()->QueryInterface(IID_IData, data.PutVoid()) == S_OK)
                data->SetSite(nullptr, 0);
        }
    // A notifying cell's cookie is its position: the objects are sited anew.
    ReplaceCells(std::move(madeCells), std::move(layout));
    if (!undoIDs.Empty())
        m_pExtras->cellUndoIDs = std::move(undoIDs);
    // Only now are both the parts and the IDs settled; dropped sooner, the block could be missing
    // when the IDs are stored.
    DropExtrasIfEmpty();
    // Done while m_SubLines still has the old order, by which subUsed is indexed.
    for (size_t k = 0; k < m_SubLines.size(); ++k)
        if (!subUsed[k])
            m_SubLines[k].line->SetSite(nullptr, 0);
    m_SubLines.Replace(std::move(subs));
    for (SSubLine& sub : m_SubLines)
        if (sub.iRestoreMark)
            SiteSubLine(sub.line);
    m_Undo.modified = false;
    return S_OK;
}

// A held value has no object to keep its undo state, so a slot is filled from the cell's ID and
// modified flag for this one call. Both are written back even when SaveBlock fails, and its result
// is returned after that.
HRESULT CLine::SaveHeldValueUndo(size_t position, IUndoBuffer* pBuffer, int iFlags) noexcept
{
    SLineCell& cell = m_Cells[position];
    // The record a data object of the type writes: its stream form as one block.
    common::UndoSlot slot{HeldUndoID(position), cell.Modified()};
    HRESULT hr = slot.SaveBlock(pBuffer, iFlags, [&](std::vector<uint8_t>& bytes) {
        common::ByteWriter w;
        cell.value.Write(w);
        bytes = w.TakeBytes();
        return S_OK;
    });
    if (!SetHeldUndoID(position, slot.id))
        return E_OUTOFMEMORY;
    cell.SetModified(slot.modified);
    return hr;
}

// Does nothing for a cell that is gone, is empty or has an object: LoadUndo lists empty cells too,
// and builds its list before the children load. The value is read back as the kind it has now.
HRESULT CLine::LoadHeldValueUndo(size_t position, IUndoStorage* pStorage, int iFlags) noexcept
{
    if (position >= m_Cells.size() || m_Cells[position].Data() || !m_Cells[position].value.Held())
        return S_OK;
    SLineCell& cell = m_Cells[position];
    CellsChanged();
    common::UndoSlot slot{HeldUndoID(position), cell.Modified()};
    bool taken = false;
    HRESULT hr = slot.LoadBlock(pStorage, iFlags, [&](const std::vector<uint8_t>& bytes) {
        common::ByteReader r(bytes);
        HRESULT read = cell.value.Read(r, cell.value.Kind());
        if (FAILED(read))
            return read;
        slot.modified = false;
        taken = true;
        return S_OK;
    });
    if (!SetHeldUndoID(position, slot.id))
        return E_OUTOFMEMORY;
    cell.SetModified(slot.modified);
    if (FAILED(hr))
        return hr;
    // As the object tells its site of the value it took back.
    if (taken && (CellKey(position).Flags() & CELL_FLAG_NOTIFY))
        OnCellDataChanged(ULONG(position));
    return S_OK;
}

// The structure must load first, as it settles which cells and sub-lines there are to load. Its
// marks are then added to each child's flags: with iFlags 0, a reused cell loads with 0 and a
// recreated one with UNDO_LOAD_ALWAYS.
HRESULT CLine::LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept
{
    HRESULT hr = m_Undo.Load(pStorage, iFlags, [&](IUndoBuffer* record) { return ReadUndoRecord(record); });
    if (FAILED(hr))
        return hr;
    // The cells' records in order (a held value by its position), then the sub-lines'.
    struct SChild {
        kv::ComPtr<IPersistUndo> undo;
        size_t heldPosition;
        int mark;
    };
    constexpr size_t kNoPosition = SIZE_MAX;
    std::vector<SChild> children;
    // An unmade object reads its record as the object it stands for.
    for (size_t i = 0; i < m_Cells.size(); ++i)
        if (m_Cells[i].value.Unmade())
            KV_TRY(MakeCellObject(i));
    KV_TRY(common::Guarded([&] {
        for (size_t i = 0; i < m_Cells.size(); ++i) {
            SLineCell& c = m_Cells[i];
            // Each mark serves one load: it is cleared as it is taken, so a later undo doesn't
            // force the same child again.
            const int mark = c.RestoreAlways() ? UNDO_LOAD_ALWAYS : 0;
            c.SetRestoreAlways(false);
            // An object with no undo interface is listed with a null `undo` and no position, and
            // the loop below skips it.
            if (c.Data())
                children.push_back({UndoOfCellObject(c), kNoPosition, mark});
            else
                children.push_back({nullptr, i, mark});
        }
        for (SSubLine& s : m_SubLines) {
            children.push_back({s.Undo(), kNoPosition, s.iRestoreMark});
            s.iRestoreMark = 0;
        }
        return S_OK;
    }));
    // The list holds its own references, so a child stays alive even if an earlier load changes
    // the line. After a failure, children already loaded stay loaded.
    for (SChild& child : children) {
        if (child.undo)
            hr = child.undo->LoadUndo(pStorage, iFlags | child.mark);
        else if (child.heldPosition != kNoPosition)
            hr = LoadHeldValueUndo(child.heldPosition, pStorage, iFlags | child.mark);
        if (FAILED(hr))
            return hr;
    }
    // A recreated sub-line learns its type only from its own record.
    m_SubLines.Reindex();
    return S_OK;
}

}  // namespace ostrel
