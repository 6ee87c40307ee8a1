// Undo forms of the object, cell view and link view type records, written by
// the network view for its copies of the types (FORMATS.md).
#include "types/NetViewTypes.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

namespace nodrel {

namespace {

// Undo records are written by this process; a count past this is damage.
constexpr int32_t kMaxUndoCells = 1 << 16;

// Null is written as an empty text, so the record itself no longer tells the two apart; the caller
// of ReadUndoText decides with emptyIsNull.
HRESULT WriteUndoText(IUndoBuffer* buffer, const NetText& text) noexcept
{
    return buffer->WriteString(reinterpret_cast<LPCWSTR>(text ? text->c_str() : u""));
}

// The buffer keeps the text it hands out; an empty text reads as null when
// emptyIsNull.
HRESULT ReadUndoText(IUndoBuffer* buffer, NetText& text, bool emptyIsNull)
{
    // The characters are copied into the field, so it does not depend on the buffer's own text
    // afterwards.
    LPWSTR read = nullptr;
    KV_TRY(buffer->ReadString(&read));
    if (!read || (!*read && emptyIsNull))
        text.reset();
    else
        text = std::u16string(reinterpret_cast<const char16_t*>(read));
    return S_OK;
}

// The type decides how many bytes are written, so a field has to go through Put and Get with types
// of the same size.
template <class T>
HRESULT Put(IUndoBuffer* buffer, const T& value) noexcept
{
    return common::WriteValue(buffer, value);
}

template <class T>
HRESULT Get(IUndoBuffer* buffer, T& value) noexcept
{
    return common::ReadValue(buffer, value);
}

}  // namespace

// Unlike the stream form, this record gives colours and alignment back as they were. The font is
// not part of it.
HRESULT CObjectCellNetViewTypeData::SaveUndo(IUndoBuffer* buffer) const noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    // The colours are cast so that all nine values fit one list; the four bytes stay the same and
    // LoadUndo reads them back into the unsigned fields.
    for (const int32_t value : {int32_t(backColor), int32_t(textColor), dataCellID, h, textAlign, viewCellID, w, x, y})
        KV_TRY(Put(buffer, value));
    return S_OK;
}

// Reads in the order of SaveUndo. The first failure ends it, with the fields before it already
// replaced, and the font is left as it was.
HRESULT CObjectCellNetViewTypeData::LoadUndo(IUndoBuffer* buffer) noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    KV_TRY(Get(buffer, backColor));
    KV_TRY(Get(buffer, textColor));
    for (int32_t* field : {&dataCellID, &h, &textAlign, &viewCellID, &w, &x, &y})
        KV_TRY(Get(buffer, *field));
    return S_OK;
}

HRESULT CObjectNetViewTypeData::SaveUndo(IUndoBuffer* buffer) const noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    KV_TRY(WriteUndoText(buffer, name));
    for (const GUID& id : {dataMasterTypeID, objectPropID, typeID, dataFormTypeID, dataLineTypeID})
        KV_TRY(Put(buffer, id));
    KV_TRY(Put(buffer, idCellID));
    KV_TRY(Put(buffer, nameCellID));
    // Written before the cells, because LoadUndo needs it to know how many follow.
    KV_TRY(Put(buffer, int32_t(cells.size())));
    for (const CellViewPtr& cell : cells)
        KV_TRY(cell->SaveUndo(buffer));
    return S_OK;
}

HRESULT CObjectNetViewTypeData::LoadUndo(IUndoBuffer* buffer) noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    return common::Guarded([&]() -> HRESULT {
        // With false, a name that was null comes back as an empty text.
        KV_TRY(ReadUndoText(buffer, name, false));
        for (GUID* id : {&dataMasterTypeID, &objectPropID, &typeID, &dataFormTypeID, &dataLineTypeID})
            KV_TRY(Get(buffer, *id));
        KV_TRY(Get(buffer, idCellID));
        KV_TRY(Get(buffer, nameCellID));
        int32_t count = 0;
        KV_TRY(Get(buffer, count));
        // Emptied before the count is judged, so a refused count leaves no cells. 65536 cells are
        // accepted, while 65537 or -1 give E_FAIL.
        cells.clear();
        if (count < 0 || count > kMaxUndoCells)
            return E_FAIL;
        for (int32_t i = 0; i < count; ++i) {
            auto cell = std::make_shared<CObjectCellNetViewTypeData>();
            KV_TRY(cell->LoadUndo(buffer));
            cells.push_back(std::move(cell));
        }
        return S_OK;
    });
}

HRESULT CLinkNetViewTypeData::SaveUndo(IUndoBuffer* buffer) const noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    KV_TRY(WriteUndoText(buffer, name));
    // The form type comes first here, while the object record starts with the master type; each
    // loader has to keep its own record's order.
    for (const GUID& id : {dataFormTypeID, dataMasterTypeID, linkPropID, typeID, dataLineTypeID})
        KV_TRY(Put(buffer, id));
    KV_TRY(WriteUndoText(buffer, beginID));
    KV_TRY(WriteUndoText(buffer, endID));
    for (const int32_t cell : {beginCellID, endCellID, statusCellID})
        KV_TRY(Put(buffer, cell));
    return S_OK;
}

HRESULT CLinkNetViewTypeData::LoadUndo(IUndoBuffer* buffer) noexcept
{
    if (!buffer)
        return E_INVALIDARG;
    return common::Guarded([&]() -> HRESULT {
        KV_TRY(ReadUndoText(buffer, name, false));
        for (GUID* id : {&dataFormTypeID, &dataMasterTypeID, &linkPropID, &typeID, &dataLineTypeID})
            KV_TRY(Get(buffer, *id));
        // With true, the two IDs come back as null both when they were null and when they were
        // empty.
        KV_TRY(ReadUndoText(buffer, beginID, true));
        KV_TRY(ReadUndoText(buffer, endID, true));
        for (int32_t* cell : {&beginCellID, &endCellID, &statusCellID})
            KV_TRY(Get(buffer, *cell));
        // Not in the record, so the constants are set once all the reads have succeeded.
        linkTypeCellID = kLinkTypeCell;
        flagCellID = kLinkFlagCell;
        return S_OK;
    });
}

}  // namespace nodrel
