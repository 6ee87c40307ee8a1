// Network view types in XML.
#include "types/NetViewTypeXml.h"

#include "common/ColorText.h"
#include "common/Guarded.h"

#include <kvcom/ptr.h>

namespace nodrel {

namespace {

using Element = kv::ComPtr<IXmlNodeElement>;

// The writer leaves out a colour equal to these values and the reader puts the same values back
// for a missing attribute. Changing either one changes how XML already saved without that
// attribute is read.
constexpr uint32_t kDefaultBack = 0xFFFFFF;
constexpr uint32_t kDefaultText = 0;

// Drops const only to fit the LPWSTR parameters of the element interface. What is passed is often
// a string literal, so the called method must not write through the pointer.
LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// Keeps null apart from empty: a null text passes a null pointer, an empty one a pointer to an
// empty string.
HRESULT SetText(IXmlNodeElement* e, const char16_t* name, const NetText& text)
{
    return e->SetAttribute(W(name), text ? W(text->c_str()) : nullptr);
}

// Writes in list order and stops at the first failure; attributes set before it stay on the
// element.
HRESULT SetGuids(IXmlNodeElement* e, std::initializer_list<std::pair<const char16_t*, GUID>> fields)
{
    for (const auto& [name, value] : fields)
        KV_TRY(e->SetAttributeAsGuid(W(name), value));
    return S_OK;
}

HRESULT SetInts(IXmlNodeElement* e, std::initializer_list<std::pair<const char16_t*, int32_t>> fields)
{
    for (const auto& [name, value] : fields)
        KV_TRY(e->SetAttributeAsInt(W(name), value));
    return S_OK;
}

// A missing attribute gives the all-zero GUID. Values go straight into the caller's fields, so
// after a failure the record may be partly filled and should be dropped, as ReadChildren does.
HRESULT GetGuids(IXmlNodeElement* e, std::initializer_list<std::pair<const char16_t*, GUID*>> fields)
{
    for (const auto& [name, value] : fields)
        KV_TRY(e->GetAttributeAsGuid(W(name), GUID{}, value));
    return S_OK;
}

// Carries a default for each attribute because they differ: -1 for cell references, 0 for edges,
// centred for the text alignment.
struct IntField {
    const char16_t* name;
    int32_t defaultValue;
    int32_t* value;
};

HRESULT GetInts(IXmlNodeElement* e, std::initializer_list<IntField> fields)
{
    for (const IntField& f : fields)
        KV_TRY(e->GetAttributeAsInt(W(f.name), f.defaultValue, f.value));
    return S_OK;
}

// A missing text reads as null.
HRESULT GetText(IXmlNodeElement* e, const char16_t* name, NetText& text)
{
    kv::Bstr read;
    KV_TRY(e->GetAttribute(W(name), &read));
    // A null string means no text, while a string of no characters is non-null and gives an empty
    // text.
    if (read.Get())
        text = read.Str();
    else
        text.reset();
    return S_OK;
}

// The colour stays at its default when the text is missing or does not scan.
uint32_t GetColor(IXmlNodeElement* e, const char16_t* name, uint32_t defaultValue)
{
    kv::Bstr text;
    // A failed read counts as missing, so a bad colour never costs the whole cell view.
    if (FAILED(e->GetAttribute(W(name), &text)) || !text.Get())
        return defaultValue;
    return common::ColorFromText(text.View(), defaultValue);
}

// The font is not written, so a cell view read into a new record has the all-zero font. W and H
// carry the right and bottom edges, not sizes.
HRESULT WriteCellXml(IXmlNodeElement* e, const CObjectCellNetViewTypeData& cell)
{
    KV_TRY(SetInts(e, {{u"ID", cell.viewCellID},
                       {u"DataCellID", cell.dataCellID},
                       {u"X", cell.x},
                       {u"Y", cell.y},
                       {u"W", cell.w},
                       {u"H", cell.h},
                       {u"TextAlign", cell.textAlign}}));
    // Only colours that differ from the defaults are written. A cell view fresh from CreateCell
    // has both colours 0, so it gets a BackColor attribute but no TextColor.
    if (cell.backColor != kDefaultBack)
        KV_TRY(e->SetAttribute(W(u"BackColor"), W(common::ColorText(cell.backColor).c_str())));
    if (cell.textColor != kDefaultText)
        KV_TRY(e->SetAttribute(W(u"TextColor"), W(common::ColorText(cell.textColor).c_str())));
    return S_OK;
}

// The defaults here are those of the XML, not of the record: without TextAlign a cell view reads
// as centred (1), though a new record starts left-aligned (0), and without BackColor it reads as
// 0xFFFFFF, not 0.
HRESULT ReadCellXml(IXmlNodeElement* e, CObjectCellNetViewTypeData& cell)
{
    KV_TRY(GetInts(e, {{u"ID", 0, &cell.viewCellID},
                       {u"DataCellID", kNoCell, &cell.dataCellID},
                       {u"X", 0, &cell.x},
                       {u"Y", 0, &cell.y},
                       {u"W", 0, &cell.w},
                       {u"H", 0, &cell.h},
                       {u"TextAlign", int32_t(CellTextAlign::Centre), &cell.textAlign}}));
    cell.backColor = GetColor(e, u"BackColor", kDefaultBack);
    cell.textColor = GetColor(e, u"TextColor", kDefaultText);
    return S_OK;
}

// Answers null both when the child is missing and when the call fails, so callers need a single
// check.
Element FirstChild(IXmlNodeElement* e, const char16_t* name)
{
    Element child;
    if (FAILED(e->GetFirstChildElement(W(name), &child)))
        return nullptr;
    return child;
}

// The children `item` of parent's first `list`, in the enumerator's index
// order, each read into a new record; those that read are kept.
template <class Record, class Read>
void ReadChildren(IXmlNodeElement* parent, const char16_t* list, const char16_t* item,
                  std::vector<std::shared_ptr<Record>>& into, Read read)
{
    // Cleared before anything can fail, so a missing or unreadable container leaves an empty list
    // rather than the old records.
    into.clear();
    Element container = FirstChild(parent, list);
    if (!container)
        return;
    kv::ComPtr<IEnumXmlNodeElement> children;
    int count = 0;
    if (FAILED(container->GetChildElements(W(item), &children)) || !children || FAILED(children->GetCount(&count)))
        return;
    for (int i = 0; i < count; ++i) {
        Element child;
        // One child that cannot be fetched is passed over and the rest are still read.
        if (FAILED(children->GetAt(i, &child)) || !child)
            continue;
        // Each child gets its own new record, so nothing carries over from the one before, and a
        // record still held elsewhere is not overwritten. If the second of three children fails to
        // read, its half-filled record is dropped and the list holds the first and third.
        auto record = std::make_shared<Record>();
        if (SUCCEEDED(read(child.Get(), *record)))
            into.push_back(std::move(record));
    }
}

// Creates the container, then one child element per record in list order, which is the order
// ReadChildren relies on to restore the list. The records must not be null, since each is
// dereferenced.
template <class Record, class Write>
HRESULT WriteChildren(IXmlNodeElement* parent, const char16_t* list, const char16_t* item,
                      const std::vector<std::shared_ptr<Record>>& records, Write write)
{
    // No container is made for an empty list; ReadChildren turns its absence back into an empty
    // list.
    if (records.empty())
        return S_OK;
    Element container;
    KV_TRY(parent->CreateChildElement(W(list), 0, &container));
    // A call may succeed and still hand back no element. That is answered as a failure here,
    // because the pointer is used next.
    if (!container)
        return E_FAIL;
    for (const auto& record : records) {
        Element e;
        KV_TRY(container->CreateChildElement(W(item), 0, &e));
        if (!e)
            return E_FAIL;
        KV_TRY(write(e.Get(), *record));
    }
    return S_OK;
}

}  // namespace

// The attribute names must stay the same as in ReadFormViewTypeXml: a name changed on one side
// only reads back as its default, without an error.
HRESULT WriteFormViewTypeXml(IXmlNodeElement* e, const CFormNetViewTypeData& type)
{
    KV_TRY(e->SetAttributeAsGuid(W(u"ID"), type.typeID));
    KV_TRY(SetText(e, u"Name", type.name));
    return SetGuids(e, {{u"DataFormID", type.dataFormTypeID},
                        {u"DataMasterID", type.dataMasterTypeID},
                        {u"ObjectID", type.objectTypeID},
                        {u"LinkID", type.linkTypeID}});
}

// The CLSID and the paper are not in the XML: a type read back has no CLSID
// and stands on A4 portrait, as a new type does.
HRESULT ReadFormViewTypeXml(IXmlNodeElement* e, CFormNetViewTypeData& type)
{
    // These fields have no attribute to fill them, so they are set here. Reading into a record
    // already in use then gives the same values as reading into a new one.
    type.clsid = GUID{};
    type.paperLength = kA4Length;
    type.paperWidth = kA4Width;
    type.paperOrientation = int32_t(PaperOrientation::Portrait);
    KV_TRY(e->GetAttributeAsGuid(W(u"ID"), GUID{}, &type.typeID));
    KV_TRY(GetText(e, u"Name", type.name));
    return GetGuids(e, {{u"DataFormID", &type.dataFormTypeID},
                        {u"DataMasterID", &type.dataMasterTypeID},
                        {u"ObjectID", &type.objectTypeID},
                        {u"LinkID", &type.linkTypeID}});
}

// The cell views go last, as child elements. If one fails, the element keeps its attributes and
// the cells written so far, and the error passes up through WriteChildren to the caller.
HRESULT WriteObjectViewTypeXml(IXmlNodeElement* e, const CObjectNetViewTypeData& type)
{
    KV_TRY(e->SetAttributeAsGuid(W(u"ID"), type.typeID));
    KV_TRY(SetText(e, u"Name", type.name));
    KV_TRY(SetGuids(e, {{u"DataFormID", type.dataFormTypeID},
                        {u"DataMasterID", type.dataMasterTypeID},
                        {u"PropID", type.objectPropID},
                        {u"LineID", type.dataLineTypeID}}));
    KV_TRY(SetInts(e, {{u"IDDataCellID", type.idCellID}, {u"NameDataCellID", type.nameCellID}}));
    return WriteChildren(e, u"Cells", u"Cell", type.cells, WriteCellXml);
}

HRESULT ReadObjectViewTypeXml(IXmlNodeElement* e, CObjectNetViewTypeData& type)
{
    KV_TRY(e->GetAttributeAsGuid(W(u"ID"), GUID{}, &type.typeID));
    KV_TRY(GetText(e, u"Name", type.name));
    KV_TRY(GetGuids(e, {{u"DataFormID", &type.dataFormTypeID},
                        {u"DataMasterID", &type.dataMasterTypeID},
                        {u"PropID", &type.objectPropID},
                        {u"LineID", &type.dataLineTypeID}}));
    // The default must be -1, since 0 is a real data cell: NewObjectViewType points its first cell
    // view at it.
    KV_TRY(GetInts(e, {{u"IDDataCellID", kNoCell, &type.idCellID}, {u"NameDataCellID", kNoCell, &type.nameCellID}}));
    // Answers no error: a cell view that does not read is left out and the type itself is still
    // kept. Cell IDs are taken as they stand; should two be equal, FindCell answers the first.
    ReadChildren(e, u"Cells", u"Cell", type.cells, ReadCellXml);
    return S_OK;
}

// A null begin or end ID is written as the empty text; neither is read back.
HRESULT WriteLinkViewTypeXml(IXmlNodeElement* e, const CLinkNetViewTypeData& type)
{
    KV_TRY(e->SetAttributeAsGuid(W(u"ID"), type.typeID));
    KV_TRY(SetText(e, u"Name", type.name));
    KV_TRY(SetGuids(e, {{u"DataFormID", type.dataFormTypeID},
                        {u"DataMasterID", type.dataMasterTypeID},
                        {u"PropID", type.linkPropID},
                        {u"LineID", type.dataLineTypeID}}));
    // The link type cell and the flag cell are not written; ReadLinkViewTypeXml sets them from the
    // constants.
    KV_TRY(SetInts(e, {{u"BeginDataCellID", type.beginCellID},
                       {u"EndDataCellID", type.endCellID},
                       {u"StatusDataCellID", type.statusCellID}}));
    KV_TRY(SetText(e, u"BeginID", type.beginID.value_or(u"")));
    return SetText(e, u"EndID", type.endID.value_or(u""));
}

HRESULT ReadLinkViewTypeXml(IXmlNodeElement* e, CLinkNetViewTypeData& type)
{
    // A link view type read back therefore has null begin and end IDs, whatever was saved, while
    // one from NewLinkViewType has "-1" in both.
    type.beginID.reset();
    type.endID.reset();
    // These two always come from the constants, cells 4 and 2, so a record in use loses other
    // values it may have had.
    type.linkTypeCellID = kLinkTypeCell;
    type.flagCellID = kLinkFlagCell;
    KV_TRY(e->GetAttributeAsGuid(W(u"ID"), GUID{}, &type.typeID));
    KV_TRY(GetText(e, u"Name", type.name));
    KV_TRY(GetGuids(e, {{u"DataFormID", &type.dataFormTypeID},
                        {u"DataMasterID", &type.dataMasterTypeID},
                        {u"PropID", &type.linkPropID},
                        {u"LineID", &type.dataLineTypeID}}));
    return GetInts(e, {{u"BeginDataCellID", kNoCell, &type.beginCellID},
                       {u"EndDataCellID", kNoCell, &type.endCellID},
                       {u"StatusDataCellID", kNoCell, &type.statusCellID}});
}

HRESULT SaveNetViewTypesXml(IXmlNodeElement* parent, const CNetViewTypeSet& types) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    // The work allocates strings and may throw, and an exception leaving a noexcept function would
    // end the program, so it runs inside Guarded. A failure in one list means the lists after it
    // are not written.
    return common::Guarded([&]() -> HRESULT {
        KV_TRY(WriteChildren(parent, u"FormViewTypes", u"FormViewType", types.forms, WriteFormViewTypeXml));
        KV_TRY(WriteChildren(parent, u"ObjectViewTypes", u"ObjectViewType", types.objects, WriteObjectViewTypeXml));
        return WriteChildren(parent, u"LinkViewTypes", u"LinkViewType", types.links, WriteLinkViewTypeXml);
    });
}

HRESULT LoadNetViewTypesXml(IXmlNodeElement* parent, CNetViewTypeSet& types) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    // The three lists are replaced one after another, not as a unit: if an exception stops the
    // second, the first already holds the new types. A null parent is refused before this, with
    // the lists untouched.
    return common::Guarded([&] {
        ReadChildren(parent, u"FormViewTypes", u"FormViewType", types.forms, ReadFormViewTypeXml);
        ReadChildren(parent, u"ObjectViewTypes", u"ObjectViewType", types.objects, ReadObjectViewTypeXml);
        ReadChildren(parent, u"LinkViewTypes", u"LinkViewType", types.links, ReadLinkViewTypeXml);
        return S_OK;
    });
}

}  // namespace nodrel
