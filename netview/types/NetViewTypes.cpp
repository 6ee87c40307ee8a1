// Network view type records: defaults, cell views and unique names.
#include "types/NetViewTypes.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <algorithm>
#include <string>

namespace nodrel {

// Searches in list order, so the first match wins. The shared pointer keeps the cell view alive
// even if it is deleted from the list afterwards.
CellViewPtr CObjectNetViewTypeData::FindCell(int32_t viewCellID) const noexcept
{
    for (const CellViewPtr& cell : cells)
        if (cell->viewCellID == viewCellID)
            return cell;
    return {};
}

// IDs freed by DeleteCell are used again: with 0, 1 and 3 taken the new cell view gets 2, yet it
// goes at the end of the list, so list order is not ID order.
CellViewPtr CObjectNetViewTypeData::CreateCell()
{
    // The smallest ID no cell view uses: a scan that meets the candidate
    // starts again with the next one.
    int32_t id = 0;
    while (FindCell(id))
        ++id;
    auto cell = std::make_shared<CObjectCellNetViewTypeData>();
    cell->viewCellID = id;
    cells.push_back(cell);
    return cell;
}

// Drops only the list's own reference; a holder of the cell view can go on using it.
bool CObjectNetViewTypeData::DeleteCell(int32_t viewCellID) noexcept
{
    const auto it = std::find_if(cells.begin(), cells.end(),
                                 [&](const CellViewPtr& cell) { return cell->viewCellID == viewCellID; });
    if (it == cells.end())
        return false;
    cells.erase(it);
    return true;
}

template <class Ptr>
std::u16string UniqueTypeName(const std::vector<Ptr>& types, const char16_t* base)
{
    const auto taken = [&](const std::u16string& candidate) {
        return std::any_of(types.begin(), types.end(),
                           [&](const Ptr& t) { return t->name && kv::EqualsNoCase(*t->name, candidate); });
    };
    std::u16string name = base;
    // With the base and "(2)" both taken, the result is the base with "(3)". The loop ends because
    // a finite list can take only finitely many names.
    for (int n = 2; taken(name); ++n)
        name = std::u16string(base) + u"(" + kv::FromUtf8(std::to_string(n)) + u")";
    return name;
}

// The template's body is in this file only, so each list type used elsewhere needs its line here
// or it will not link.
template std::u16string UniqueTypeName(const std::vector<FormViewPtr>&, const char16_t*);
template std::u16string UniqueTypeName(const std::vector<ObjectViewPtr>&, const char16_t*);
template std::u16string UniqueTypeName(const std::vector<LinkViewPtr>&, const char16_t*);

// The record is not added to the list. The caller must add it before making another, or both get
// the same name.
FormViewPtr NewFormViewType(const std::vector<FormViewPtr>& existing)
{
    auto type = std::make_shared<CFormNetViewTypeData>();
    CoCreateGuid(&type->typeID);
    type->name = UniqueTypeName(existing, kFormViewBaseName);
    return type;
}

ObjectViewPtr NewObjectViewType(const std::vector<ObjectViewPtr>& existing)
{
    auto type = std::make_shared<CObjectNetViewTypeData>();
    CoCreateGuid(&type->typeID);
    type->name = UniqueTypeName(existing, kObjectViewBaseName);
    // One cell view over the whole box, showing data cell 0.
    CellViewPtr whole = type->CreateCell();
    whole->dataCellID = 0;
    // Right and bottom edges in per cent; with x and y left at 0 they span the box.
    whole->w = 100;
    whole->h = 100;
    return type;
}

LinkViewPtr NewLinkViewType(const std::vector<LinkViewPtr>& existing)
{
    auto type = std::make_shared<CLinkNetViewTypeData>();
    CoCreateGuid(&type->typeID);
    type->name = UniqueTypeName(existing, kLinkViewBaseName);
    type->beginID = u"-1";
    type->endID = u"-1";
    return type;
}

}  // namespace nodrel
