// The network view's type records (form, object, cell view and link view
// types), their defaults and the three lists the type manager keeps, with
// the unique names new types take. COM-free: the stream, XML and undo forms
// live beside this file, the type-info objects one folder up.
//
// Records are held by shared ownership: a type info handed out for a record
// keeps it alive, so one whose record left its list (deleted, cleared,
// replaced by a load) answers on the detached record, whose changes reach no
// list, instead of reaching freed memory.
#pragma once

#include "idl/Undo.h"

#include <kvcom/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nodrel {

// A text field that may be null (a null BSTR) as well as empty.
using NetText = std::optional<std::u16string>;

// The 60 bytes of a LOGFONTA: five 32-bit values, eight bytes, a 32-byte face
// in code page 1251.
inline constexpr size_t kLogFontBytes = 60;
using LogFontBytes = std::array<uint8_t, kLogFontBytes>;

enum class PaperOrientation : int32_t { Portrait = 1, Landscape = 2 };
enum class CellTextAlign : int32_t { Left = 0, Centre = 1, Right = 2 };

// A4 in tenths of a millimetre.
inline constexpr int32_t kA4Length = 2970;
inline constexpr int32_t kA4Width = 2100;

// The cells of a link line that hold the link type and the critical flag;
// set on every link view type record made and stored nowhere.
inline constexpr int32_t kLinkTypeCell = 4;
inline constexpr int32_t kLinkFlagCell = 2;

inline constexpr int32_t kNoCell = -1;

struct CFormNetViewTypeData {
    GUID typeID{};
    NetText name;
    GUID clsid{};
    GUID dataFormTypeID{};
    GUID dataMasterTypeID{};
    GUID objectTypeID{};
    GUID linkTypeID{};
    int32_t paperLength = kA4Length;
    int32_t paperWidth = kA4Width;
    int32_t paperOrientation = int32_t(PaperOrientation::Portrait);
};

struct CObjectCellNetViewTypeData {
    int32_t viewCellID = 0;
    int32_t dataCellID = kNoCell;
    int32_t x = 0;  // left edge, per cent of the box width
    int32_t y = 0;  // top edge
    int32_t w = 0;  // right edge (an edge, not a width)
    int32_t h = 0;  // bottom edge
    LogFontBytes font{};
    uint32_t backColor = 0;
    uint32_t textColor = 0;
    int32_t textAlign = int32_t(CellTextAlign::Left);

    // The undo form: the nine values of the stream form, all kept.
    HRESULT SaveUndo(IUndoBuffer* buffer) const noexcept;
    HRESULT LoadUndo(IUndoBuffer* buffer) noexcept;
};
using CellViewPtr = std::shared_ptr<CObjectCellNetViewTypeData>;

struct CObjectNetViewTypeData {
    GUID typeID{};
    NetText name;
    GUID dataFormTypeID{};
    GUID dataMasterTypeID{};
    GUID objectPropID{};
    GUID dataLineTypeID{};
    int32_t idCellID = kNoCell;
    int32_t nameCellID = kNoCell;
    std::vector<CellViewPtr> cells;

    CellViewPtr FindCell(int32_t viewCellID) const noexcept;
    // Appends a cell view with the smallest ID >= 0 no cell view uses, data
    // cell -1, all edges 0, black on black, left-aligned, an all-zero font.
    CellViewPtr CreateCell();
    bool DeleteCell(int32_t viewCellID) noexcept;

    // The undo form: name, the five IDs, the two cells, then the cell views.
    HRESULT SaveUndo(IUndoBuffer* buffer) const noexcept;
    HRESULT LoadUndo(IUndoBuffer* buffer) noexcept;
};
using ObjectViewPtr = std::shared_ptr<CObjectNetViewTypeData>;

struct CLinkNetViewTypeData {
    GUID typeID{};
    NetText name;
    GUID dataFormTypeID{};
    GUID dataMasterTypeID{};
    GUID dataLineTypeID{};
    GUID linkPropID{};
    NetText beginID;
    NetText endID;
    int32_t beginCellID = kNoCell;
    int32_t endCellID = kNoCell;
    int32_t statusCellID = kNoCell;
    int32_t linkTypeCellID = kLinkTypeCell;
    int32_t flagCellID = kLinkFlagCell;

    // The undo form: a null begin or end ID goes as the empty text, and an
    // empty text comes back null.
    HRESULT SaveUndo(IUndoBuffer* buffer) const noexcept;
    HRESULT LoadUndo(IUndoBuffer* buffer) noexcept;
};
using FormViewPtr = std::shared_ptr<CFormNetViewTypeData>;
using LinkViewPtr = std::shared_ptr<CLinkNetViewTypeData>;

// The base names of new types; a taken one gets "(n)" from n = 2 up.
inline constexpr const char16_t* kFormViewBaseName = u"Вид формы сетевой";
inline constexpr const char16_t* kObjectViewBaseName = u"Вид квадрата";
inline constexpr const char16_t* kLinkViewBaseName = u"Вид связи";

// A name no type of the list has (letter case ignored, null names match
// nothing): the base, else "<base>(n)" with the smallest n >= 2 free.
template <class Ptr>
std::u16string UniqueTypeName(const std::vector<Ptr>& types, const char16_t* base);

// First record with the ID, or null.
template <class Ptr>
Ptr FindType(const std::vector<Ptr>& types, const GUID& typeID) noexcept
{
    for (const Ptr& t : types)
        if (t->typeID == typeID)
            return t;
    return {};
}

// Removes the first record with the ID; false when there is none.
template <class Ptr>
bool DeleteType(std::vector<Ptr>& types, const GUID& typeID) noexcept
{
    for (auto it = types.begin(); it != types.end(); ++it)
        if ((*it)->typeID == typeID) {
            types.erase(it);
            return true;
        }
    return false;
}

// New records with a new type ID, a unique name and the defaults of a new
// type (a form view type on A4 portrait, an object view type with one cell
// view over the whole box, a link view type with begin and end IDs "-1").
FormViewPtr NewFormViewType(const std::vector<FormViewPtr>& existing);
ObjectViewPtr NewObjectViewType(const std::vector<ObjectViewPtr>& existing);
LinkViewPtr NewLinkViewType(const std::vector<LinkViewPtr>& existing);

// The manager's three lists, each in creation or load order.
struct CNetViewTypeSet {
    std::vector<FormViewPtr> forms;
    std::vector<ObjectViewPtr> objects;
    std::vector<LinkViewPtr> links;
};

}  // namespace nodrel
