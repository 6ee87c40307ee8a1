// The records' defaults, setters and list operations.
#include "TypeRecords.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstring>

namespace tavrin::types {

// Fills the fields at their byte offsets instead of copying a structure, so the layout does not
// depend on the compiler or the machine.
FontBytes DefaultCellFont() noexcept
{
    FontBytes font{};
    const auto put32 = [&](size_t at, int32_t v) {
        // The lowest byte goes first: the weight 400 is 0x190, so bytes 16 to 19 become 0x90,
        // 0x01, 0 and 0.
        for (int i = 0; i < 4; ++i)
            font[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    put32(0, 10);    // lfHeight
    put32(16, 400);  // lfWeight
    font[23] = 204;  // lfCharSet: Cyrillic
    static const char kFace[] = "Times New Roman";
    // Copies the 15 letters to bytes 28 to 42. The array started zeroed, so byte 43 already ends
    // the name.
    std::memcpy(font.data() + 28, kFace, sizeof kFace - 1);
    return font;
}

GUID NewTypeID() noexcept
{
    GUID id{};
    CoCreateGuid(&id);
    return id;
}

bool SameName(std::u16string_view a, std::u16string_view b) noexcept { return kv::EqualsNoCase(a, b); }

// No space goes before the bracket: base "A" with 2 gives "A(2)".
std::u16string NumberedName(std::u16string_view base, int k)
{
    std::u16string name(base);
    name += u'(';
    name += kv::FromUtf8(std::to_string(k));
    name += u')';
    return name;
}

// Shared by the Find methods: the first match in list order wins, and null means none. The result
// is a copy of the shared pointer, so it stays valid if the item is later removed from the list.
template <class List, class Match>
static auto FindIn(const List& list, Match match) noexcept -> typename List::value_type
{
    for (const auto& item : list)
        if (match(*item))
            return item;
    return nullptr;
}

// A new spelling that differs only in letter case is not stored: setting "ABC" over "abc" keeps
// "abc" and leaves the record unmarked.
void RecordBase::SetNoCase(std::u16string& field, std::u16string_view value)
{
    if (!SameName(field, value)) {
        field = value;
        undo.modified = true;
    }
}

// ---------------------------------------------------------------------------

CLineTblViewTypeData::CLineTblViewTypeData() : typeID(NewTypeID()), name(kNewLineName) {}

// Setting the same ID again returns early and so keeps the bindings.
void CLineTblViewTypeData::SetDataLineTypeID(const GUID& id)
{
    if (id == dataLineTypeID)
        return;
    // Each cell has its own undo mark, so only cells that were bound are marked as changed here;
    // the line is marked separately by its own Set.
    for (const CellPtr& cell : cells)
        cell->Set(cell->dataCellID, -1);
    Set(dataLineTypeID, id);
}

CellPtr CLineTblViewTypeData::FindCell(int32_t viewCellID) const noexcept
{
    return FindIn(cells, [&](const CCellTblViewTypeData& c) { return c.viewCellID == viewCellID; });
}

CellPtr CLineTblViewTypeData::CreateCell()
{
    auto cell = std::make_shared<CCellTblViewTypeData>();
    int32_t id = 0;
    // Counts up from 0 to the first gap: with cells 0, 1 and 3 the new cell gets 2. The ID of a
    // deleted cell can therefore be used again.
    while (FindCell(id))
        ++id;
    cell->viewCellID = id;
    cells.push_back(cell);
    undo.modified = true;
    return cell;
}

bool CLineTblViewTypeData::DeleteCell(int32_t viewCellID)
{
    const auto at = std::find_if(cells.begin(), cells.end(), [&](const CellPtr& c) { return c->viewCellID == viewCellID; });
    if (at == cells.end())
        return false;
    // Only the line's share is dropped; another holder of the cell can still use it.
    cells.erase(at);
    undo.modified = true;
    return true;
}

// ---------------------------------------------------------------------------

CMasterTblViewTypeData::CMasterTblViewTypeData() : typeID(NewTypeID()), name(kNewMasterName) {}

LinePtr CMasterTblViewTypeData::FindLine(const GUID& id) const noexcept
{
    return FindIn(lines, [&](const CLineTblViewTypeData& l) { return l.typeID == id; });
}

LinePtr CMasterTblViewTypeData::FindLineByDataLine(const GUID& id) const noexcept
{
    return FindIn(lines, [&](const CLineTblViewTypeData& l) { return l.dataLineTypeID == id; });
}

// The cell made here keeps the default ID 0, so the next CreateCell on this line gives 1.
LinePtr CMasterTblViewTypeData::CreateLine()
{
    auto line = std::make_shared<CLineTblViewTypeData>();
    // The line stores its master's ID by value, so code that changes a master's ID has to update
    // its lines as well, as paste does.
    line->viewMasterTypeID = typeID;
    auto cell = std::make_shared<CCellTblViewTypeData>();
    cell->w = 100000;
    cell->h = 100000;
    line->cells.push_back(cell);
    // The name is chosen before the line joins the list, so the line is not compared with its own
    // default name and numbered for no reason.
    line->name = UniqueName(kNewLineName, lines);
    lines.push_back(line);
    undo.modified = true;
    return line;
}

void CMasterTblViewTypeData::DeleteLine(const GUID& id)
{
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const LinePtr& l) { return l->typeID == id; });
    // A missing ID yields end(), which must not be passed to erase.
    if (at != lines.end())
        lines.erase(at);
    undo.modified = true;
}

// ---------------------------------------------------------------------------

CFormTblViewTypeData::CFormTblViewTypeData()
    : typeID(NewTypeID()), name(kNewFormName), gui(std::make_shared<CGuiDescriptionData>())
{
}

bool CFormTblViewTypeData::HoldsDataForm(const GUID& id) const noexcept
{
    return std::find(dataFormTypeIDs.begin(), dataFormTypeIDs.end(), id) != dataFormTypeIDs.end();
}

// Keeps the IDs free of duplicates, so DeleteDataFormTypeID need erase only one entry. Adding an
// ID already present changes nothing and sets no undo mark.
void CFormTblViewTypeData::AddDataFormTypeID(const GUID& id)
{
    if (HoldsDataForm(id))
        return;
    dataFormTypeIDs.push_back(id);
    undo.modified = true;
}

void CFormTblViewTypeData::DeleteDataFormTypeID(const GUID& id)
{
    const auto at = std::find(dataFormTypeIDs.begin(), dataFormTypeIDs.end(), id);
    if (at == dataFormTypeIDs.end())
        return;
    dataFormTypeIDs.erase(at);
    undo.modified = true;
}

// ---------------------------------------------------------------------------

MasterPtr TypeSet::FindMaster(const GUID& id) const noexcept
{
    return FindIn(masters, [&](const CMasterTblViewTypeData& m) { return m.typeID == id; });
}

MasterPtr TypeSet::FindMasterByDataMaster(const GUID& id) const noexcept
{
    return FindIn(masters, [&](const CMasterTblViewTypeData& m) { return m.dataMasterTypeID == id; });
}

FormPtr TypeSet::FindForm(const GUID& id) const noexcept
{
    return FindIn(forms, [&](const CFormTblViewTypeData& f) { return f.typeID == id; });
}

FormPtr TypeSet::FindFormByDataForm(const GUID& id) const noexcept
{
    return FindIn(forms, [&](const CFormTblViewTypeData& f) { return f.HoldsDataForm(id); });
}

// Searches the masters in order and the lines of each, so the cost grows with the total number of
// lines.
MasterPtr TypeSet::FindLineHolder(const GUID& lineTypeID) const noexcept
{
    return FindIn(masters, [&](const CMasterTblViewTypeData& m) { return m.FindLine(lineTypeID) != nullptr; });
}

// The set's own mark records that the list changed; later edits to the master mark that record
// instead. The new record starts out marked as modified.
MasterPtr TypeSet::CreateMaster()
{
    auto master = std::make_shared<CMasterTblViewTypeData>();
    // As in CreateLine, naming comes before the push. If the default name is taken, the next
    // master gets it with "(2)" appended, then "(3)".
    master->name = UniqueName(kNewMasterName, masters);
    masters.push_back(master);
    modified = true;
    return master;
}

FormPtr TypeSet::CreateForm()
{
    auto form = std::make_shared<CFormTblViewTypeData>();
    form->name = UniqueName(kNewFormName, forms);
    forms.push_back(form);
    modified = true;
    return form;
}

// A failed search leaves the set unmarked, and the result lets the manager turn it into
// E_INVALIDARG.
bool TypeSet::DeleteMaster(const GUID& id)
{
    const auto at = std::find_if(masters.begin(), masters.end(), [&](const MasterPtr& m) { return m->typeID == id; });
    if (at == masters.end())
        return false;
    masters.erase(at);
    modified = true;
    return true;
}

bool TypeSet::DeleteForm(const GUID& id)
{
    const auto at = std::find_if(forms.begin(), forms.end(), [&](const FormPtr& f) { return f->typeID == id; });
    if (at == forms.end())
        return false;
    forms.erase(at);
    modified = true;
    return true;
}

void TypeSet::Clear()
{
    // Either list emptied is a change the next undo snapshot must hold.
    if (!masters.empty() || !forms.empty())
        modified = true;
    // Records shared with type-info objects survive this; the others are destroyed along with
    // their children.
    masters.clear();
    forms.clear();
}

}  // namespace tavrin::types
