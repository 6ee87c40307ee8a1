// The table view's types as plain records: form, master, line and cell view
// types and the GUI description of a form view type, in a strict ownership
// tree under one TypeSet. Children are held by shared ownership so that a
// type-info object on a record keeps it alive after its owner dropped it.
// Setters store a value only when it differs and then mark the record
// modified (the link to the undo snapshots); type names compare without
// regard to letter case.
#pragma once

#include <kvcom/unknown.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::types {

// The ANSI LOGFONT of a cell view, field by field little-endian, 60 bytes.
using FontBytes = std::array<uint8_t, 60>;
// Height 10, weight 400, character set 204 (Cyrillic), "Times New Roman".
FontBytes DefaultCellFont() noexcept;

enum LineViewFlags : int32_t { LINE_VIEW_VISIBLE = 1, LINE_VIEW_PRINTABLE = 2 };
enum MasterViewFlags : int32_t { MASTER_VIEW_ROOT = 1 };
enum GuiLocation : int32_t { GUI_LOCATION_BUILTIN = 0, GUI_LOCATION_TEXT = 2 };
enum CellAlignment : int32_t { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

// Undo bookkeeping of one record: its ID with the undo driver (0 until one
// is allocated), whether it changed since its last undo record, and the
// flags a restore adds for a record it had to create.
struct RecordUndo {
    int id = 0;
    bool modified = true;
    int loadFlags = 0;
};

// Stores value into field when they differ; answers whether it did.
template <class T, class V>
bool Assign(T& field, const V& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// What every record shares: its undo bookkeeping and the setter rule.
struct RecordBase {
    RecordUndo undo;

    // Stores value and marks the record changed when they differ.
    template <class T, class V>
    void Set(T& field, const V& value)
    {
        if (Assign(field, value))
            undo.modified = true;
    }
    // The same for a type name, which compares without regard to case.
    void SetNoCase(std::u16string& field, std::u16string_view value);
};

struct CCellTblViewTypeData : RecordBase {
    int32_t viewCellID = 0;
    int32_t dataCellID = -1;
    std::u16string text;
    int32_t x = 0, y = 0, w = 0, h = 0;
    FontBytes font = DefaultCellFont();
    uint32_t backColor = 0xFFFFFF;
    uint32_t textColor = 0;
    int32_t alignment = ALIGN_CENTER;
    int32_t readOnly = 0;
};

struct CLineTblViewTypeData : RecordBase {
    CLineTblViewTypeData();  // a new type ID

    GUID typeID{};
    std::u16string name;
    GUID viewMasterTypeID{};
    GUID dataLineTypeID{};
    int32_t flags = LINE_VIEW_VISIBLE | LINE_VIEW_PRINTABLE;
    std::vector<std::shared_ptr<CCellTblViewTypeData>> cells;
    void SetName(std::u16string_view value) { SetNoCase(name, value); }
    // A new data line type unbinds every cell view from its data cell.
    void SetDataLineTypeID(const GUID& id);
    std::shared_ptr<CCellTblViewTypeData> FindCell(int32_t viewCellID) const noexcept;
    // Appends a default cell view under the smallest free view cell ID.
    std::shared_ptr<CCellTblViewTypeData> CreateCell();
    // Unlinks the first cell view with the ID; false when there is none.
    bool DeleteCell(int32_t viewCellID);
};

struct CMasterTblViewTypeData : RecordBase {
    CMasterTblViewTypeData();

    GUID typeID{};
    std::u16string name;
    GUID dataMasterTypeID{};
    GUID linesPropID{};
    int32_t flags = 0;
    std::vector<std::shared_ptr<CLineTblViewTypeData>> lines;
    void SetName(std::u16string_view value) { SetNoCase(name, value); }
    std::shared_ptr<CLineTblViewTypeData> FindLine(const GUID& typeID) const noexcept;
    std::shared_ptr<CLineTblViewTypeData> FindLineByDataLine(const GUID& dataLineTypeID) const noexcept;
    // Appends a line view type of this master view type: one cell view
    // covering the layout, a name no line view type here carries.
    std::shared_ptr<CLineTblViewTypeData> CreateLine();
    // Unlinks the first line view type with the ID (none: nothing).
    void DeleteLine(const GUID& typeID);
};

struct CGuiDescriptionData : RecordBase {
    int32_t location = GUI_LOCATION_BUILTIN;
    GUID commonGuiDescID{};
    std::u16string profile;
};

struct CFormTblViewTypeData : RecordBase {
    CFormTblViewTypeData();

    GUID typeID{};
    std::u16string name;
    std::vector<GUID> dataFormTypeIDs;
    std::shared_ptr<CGuiDescriptionData> gui;  // never null
    void SetName(std::u16string_view value) { SetNoCase(name, value); }
    bool HoldsDataForm(const GUID& id) const noexcept;
    void AddDataFormTypeID(const GUID& id);
    void DeleteDataFormTypeID(const GUID& id);
};

using CellPtr = std::shared_ptr<CCellTblViewTypeData>;
using LinePtr = std::shared_ptr<CLineTblViewTypeData>;
using MasterPtr = std::shared_ptr<CMasterTblViewTypeData>;
using FormPtr = std::shared_ptr<CFormTblViewTypeData>;
using GuiPtr = std::shared_ptr<CGuiDescriptionData>;

// The two lists a type manager owns, with its own undo bookkeeping.
struct TypeSet {
    std::vector<MasterPtr> masters;
    std::vector<FormPtr> forms;
    int undoID = 0;
    bool modified = true;

    MasterPtr FindMaster(const GUID& typeID) const noexcept;
    MasterPtr FindMasterByDataMaster(const GUID& dataMasterTypeID) const noexcept;
    FormPtr FindForm(const GUID& typeID) const noexcept;
    FormPtr FindFormByDataForm(const GUID& dataFormTypeID) const noexcept;
    // The first master view type holding a line view type with the ID.
    MasterPtr FindLineHolder(const GUID& lineTypeID) const noexcept;
    MasterPtr CreateMaster();
    FormPtr CreateForm();
    // Remove the first type with the ID; false when there is none.
    bool DeleteMaster(const GUID& typeID);
    bool DeleteForm(const GUID& typeID);
    void Clear();
};

// The names new types start from.
inline constexpr std::u16string_view kNewLineName = u"Вид строки новый";
inline constexpr std::u16string_view kNewMasterName = u"Вид расчета новый";
inline constexpr std::u16string_view kNewFormName = u"Вид формы табличный";

// base, or base followed by "(k)" for the first k from 2 on, that no item
// of the list is named (letter case aside).
bool SameName(std::u16string_view a, std::u16string_view b) noexcept;
std::u16string NumberedName(std::u16string_view base, int k);
template <class List>
std::u16string UniqueName(std::u16string_view base, const List& items)
{
    std::u16string name(base);
    for (int k = 2;; ++k) {
        bool taken = false;
        for (const auto& item : items)
            taken = taken || SameName(item->name, name);
        if (!taken)
            return name;
        name = NumberedName(base, k);
    }
}

GUID NewTypeID() noexcept;

}  // namespace tavrin::types
