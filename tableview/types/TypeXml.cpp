// Writers and readers of the types' XML vocabulary.
#include "TypeXml.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <cstdio>
#include <functional>

namespace tavrin::types {

namespace {

using Element = kv::ComPtr<IXmlNodeElement>;

// The XML interface takes its strings as non-const pointers. The cast fits only parameters the
// callee does not write to, since most callers pass literals.
LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

HRESULT Child(IXmlNodeElement* parent, const char16_t* name, Element& child)
{
    return parent->CreateChildElement(W(name), 0, &child);
}

// The value is passed as a zero-terminated string, so a text with an embedded zero unit would end
// there.
HRESULT SetText(IXmlNodeElement* e, const char16_t* name, const std::u16string& value)
{
    return e->SetAttribute(W(name), W(value.c_str()));
}

// ---------------------------------------------------------------------------
// Writing

HRESULT WriteCell(IXmlNodeElement* cells, const CCellTblViewTypeData& cell)
{
    Element e;
    KV_TRY(Child(cells, u"Cell", e));
    KV_TRY(e->SetAttributeAsInt(W(u"ID"), cell.viewCellID));
    // Attributes equal to their default are left out. The value -1 here must match the default
    // ReadCell passes for DataCellID, or a cell without the attribute would come back with another
    // ID.
    if (cell.dataCellID != -1)
        KV_TRY(e->SetAttributeAsInt(W(u"DataCellID"), cell.dataCellID));
    if (!cell.text.empty())
        KV_TRY(SetText(e, u"Text", cell.text));
    KV_TRY(e->SetAttributeAsInt(W(u"X"), cell.x));
    KV_TRY(e->SetAttributeAsInt(W(u"Y"), cell.y));
    KV_TRY(e->SetAttributeAsInt(W(u"W"), cell.w));
    KV_TRY(e->SetAttributeAsInt(W(u"H"), cell.h));
    // The same pairing holds for the colors: 0xFFFFFF for the background and 0 for the text are
    // the defaults ReadCell puts back.
    if (cell.backColor != 0xFFFFFF)
        KV_TRY(SetText(e, u"BackColor", ColorText(cell.backColor)));
    if (cell.textColor != 0)
        KV_TRY(SetText(e, u"TextColor", ColorText(cell.textColor)));
    KV_TRY(e->SetAttributeAsInt(W(u"TextAlign"), cell.alignment));
    return e->SetAttributeAsInt(W(u"ReadOnly"), cell.readOnly);
}

HRESULT WriteLine(IXmlNodeElement* lines, const CLineTblViewTypeData& line)
{
    Element e;
    KV_TRY(Child(lines, u"Line", e));
    KV_TRY(e->SetAttributeAsGuid(W(u"ID"), line.typeID));
    KV_TRY(SetText(e, u"Name", line.name));
    if (line.flags != 0)
        KV_TRY(e->SetAttributeAsInt(W(u"Flags"), line.flags));
    KV_TRY(e->SetAttributeAsGuid(W(u"ViewMasterID"), line.viewMasterTypeID));
    KV_TRY(e->SetAttributeAsGuid(W(u"DataLineID"), line.dataLineTypeID));
    // A line without cells gets no Cells element at all; ReadList turns the missing element back
    // into an empty list.
    if (line.cells.empty())
        return S_OK;
    Element cells;
    KV_TRY(Child(e, u"Cells", cells));
    for (const CellPtr& cell : line.cells)
        KV_TRY(WriteCell(cells, *cell));
    return S_OK;
}

HRESULT WriteMaster(IXmlNodeElement* masters, const CMasterTblViewTypeData& master)
{
    Element e;
    KV_TRY(Child(masters, u"MasterViewType", e));
    KV_TRY(e->SetAttributeAsGuid(W(u"ID"), master.typeID));
    KV_TRY(SetText(e, u"Name", master.name));
    if (master.flags != 0)
        KV_TRY(e->SetAttributeAsInt(W(u"Flags"), master.flags));
    KV_TRY(e->SetAttributeAsGuid(W(u"DataMasterID"), master.dataMasterTypeID));
    KV_TRY(e->SetAttributeAsGuid(W(u"LinesPropID"), master.linesPropID));
    if (master.lines.empty())
        return S_OK;
    Element lines;
    KV_TRY(Child(e, u"Lines", lines));
    for (const LinePtr& line : master.lines)
        KV_TRY(WriteLine(lines, *line));
    return S_OK;
}

HRESULT WriteForm(IXmlNodeElement* forms, const CFormTblViewTypeData& form)
{
    Element e;
    KV_TRY(Child(forms, u"FormViewType", e));
    KV_TRY(e->SetAttributeAsGuid(W(u"ID"), form.typeID));
    KV_TRY(SetText(e, u"Name", form.name));
    // The IDs become DataForm children, one per entry and in list order, so the order survives
    // reading back.
    if (!form.dataFormTypeIDs.empty()) {
        Element list;
        KV_TRY(Child(e, u"DataForms", list));
        for (const GUID& id : form.dataFormTypeIDs) {
            Element item;
            KV_TRY(Child(list, u"DataForm", item));
            KV_TRY(item->SetAttributeAsGuid(W(u"ID"), id));
        }
    }
    Element gui;
    KV_TRY(Child(e, u"GUI", gui));
    KV_TRY(gui->SetAttributeAsInt(W(u"Location"), form.gui->location));
    KV_TRY(gui->SetAttributeAsGuid(W(u"CommonGuiDescID"), form.gui->commonGuiDescID));
    if (form.gui->profile.empty())
        return S_OK;
    // The call takes a non-const pointer and the form is const, so it gets a copy. The profile is
    // itself XML and is inserted as an element, not as text; ReadForm finds it again only if its
    // root element is named Profile.
    std::u16string profile = form.gui->profile;
    return gui->CreateChildElementFromXml(profile.data(), 0, nullptr);
}

// ---------------------------------------------------------------------------
// Reading

bool GetInt(IXmlNodeElement* e, const char16_t* name, int defaultValue, int32_t& v)
{
    int read = defaultValue;
    if (e->GetAttributeAsInt(W(name), defaultValue, &read) != S_OK)
        return false;
    v = read;
    return true;
}

// Returns false for a result other than S_OK and leaves v alone. ReadLine, ReadMaster and ReadForm
// give up the record on that, as its type ID identifies it.
bool GetGuid(IXmlNodeElement* e, const char16_t* name, GUID& v)
{
    GUID read{};
    if (e->GetAttributeAsGuid(W(name), GUID{}, &read) != S_OK)
        return false;
    v = read;
    return true;
}

// A text attribute: empty when missing.
std::u16string GetText(IXmlNodeElement* e, const char16_t* name)
{
    kv::Bstr text;
    if (e->GetAttribute(W(name), &text) != S_OK)
        return {};
    return text.Str();
}

// An attribute that cannot be fetched or has no text gives the default, and the parser receives
// the same default. A color therefore does not cause a cell to be refused, unlike the numbers.
uint32_t GetColor(IXmlNodeElement* e, const char16_t* name, uint32_t defaultValue)
{
    kv::Bstr text;
    if (e->GetAttribute(W(name), &text) != S_OK || !text.Get())
        return defaultValue;
    return ColorFromText(text.View(), defaultValue);
}

// A failed lookup gives a null element, which callers test to tell a missing part from a present
// one.
Element FirstChild(IXmlNodeElement* e, const char16_t* name)
{
    Element child;
    if (e->GetFirstChildElement(W(name), &child) != S_OK)
        return nullptr;
    return child;
}

// Calls read on every child element of `name`, in document order.
void ForEachChild(IXmlNodeElement* e, const char16_t* name, const std::function<void(IXmlNodeElement*)>& read)
{
    kv::ComPtr<IEnumXmlNodeElement> children;
    if (e->GetChildElements(W(name), &children) != S_OK || !children)
        return;
    int count = 0;
    if (children->GetCount(&count) != S_OK)
        return;
    // A child that cannot be fetched is passed over without ending the loop. The callback runs
    // before this function returns, so lambdas may capture the caller's locals by reference.
    for (int i = 0; i < count; ++i) {
        Element child;
        if (children->GetAt(i, &child) == S_OK && child)
            read(child);
    }
}

// Reads the children of list/item into records made by their defaults and
// keeps those that read.
template <class Record, class Read>
void ReadList(IXmlNodeElement* e, const char16_t* list, const char16_t* item,
              std::vector<std::shared_ptr<Record>>& into, Read read)
{
    // Cleared before the lookup, so a missing list element means an empty list and not the
    // previous contents.
    into.clear();
    Element listElement = FirstChild(e, list);
    if (!listElement)
        return;
    ForEachChild(listElement, item, [&](IXmlNodeElement* child) {
        // Each child starts from a fresh record, and one that fails is dropped alone. Of three
        // cells whose second has an unreadable X, the first and third remain; the stream reader
        // would stop at the second.
        auto record = std::make_shared<Record>();
        if (read(child, *record))
            into.push_back(std::move(record));
    });
}

bool ReadCell(IXmlNodeElement* e, CCellTblViewTypeData& cell)
{
    // The numeric attributes decide whether the cell is kept, while the text and colors fall back
    // to defaults.
    if (!(GetInt(e, u"ID", 0, cell.viewCellID) && GetInt(e, u"DataCellID", -1, cell.dataCellID)))
        return false;
    cell.text = GetText(e, u"Text");
    if (!(GetInt(e, u"X", 0, cell.x) && GetInt(e, u"Y", 0, cell.y) && GetInt(e, u"W", 0, cell.w) &&
          GetInt(e, u"H", 0, cell.h)))
        return false;
    cell.backColor = GetColor(e, u"BackColor", 0xFFFFFF);
    cell.textColor = GetColor(e, u"TextColor", 0);
    return GetInt(e, u"TextAlign", 0, cell.alignment) && GetInt(e, u"ReadOnly", 0, cell.readOnly);
}

bool ReadLine(IXmlNodeElement* e, CLineTblViewTypeData& line)
{
    if (!GetGuid(e, u"ID", line.typeID))
        return false;
    line.name = GetText(e, u"Name");
    if (!(GetInt(e, u"Flags", 0, line.flags) && GetGuid(e, u"ViewMasterID", line.viewMasterTypeID) &&
          GetGuid(e, u"DataLineID", line.dataLineTypeID)))
        return false;
    // ReadList reports nothing back, so a line whose own attributes were read is kept even if some
    // or all of its cells were dropped.
    ReadList(e, u"Cells", u"Cell", line.cells, ReadCell);
    return true;
}

bool ReadMaster(IXmlNodeElement* e, CMasterTblViewTypeData& master)
{
    if (!GetGuid(e, u"ID", master.typeID))
        return false;
    master.name = GetText(e, u"Name");
    if (!(GetInt(e, u"Flags", 0, master.flags) && GetGuid(e, u"DataMasterID", master.dataMasterTypeID) &&
          GetGuid(e, u"LinesPropID", master.linesPropID)))
        return false;
    ReadList(e, u"Lines", u"Line", master.lines, ReadLine);
    return true;
}

bool ReadForm(IXmlNodeElement* e, CFormTblViewTypeData& form)
{
    if (!GetGuid(e, u"ID", form.typeID))
        return false;
    form.name = GetText(e, u"Name");
    form.dataFormTypeIDs.clear();
    // An entry without a readable ID is left out and the form itself stays. Without a DataForms
    // element the list is empty, which is what WriteForm means by omitting it.
    if (Element list = FirstChild(e, u"DataForms"))
        ForEachChild(list, u"DataForm", [&](IXmlNodeElement* item) {
            GUID id{};
            if (GetGuid(item, u"ID", id))
                form.dataFormTypeIDs.push_back(id);
        });
    // A form without a GUI element is accepted. Its description then keeps its defaults, since
    // ReadList made the record new.
    Element gui = FirstChild(e, u"GUI");
    if (!gui)
        return true;
    // Once a GUI element is present, a failure in either attribute refuses the whole form, not
    // just its description.
    if (!(GetInt(gui, u"Location", 0, form.gui->location) &&
          GetGuid(gui, u"CommonGuiDescID", form.gui->commonGuiDescID)))
        return false;
    form.gui->profile.clear();
    if (Element profile = FirstChild(gui, u"Profile")) {
        kv::Bstr xml;
        // The profile is kept as raw XML so that WriteForm can hand it back to the document
        // unparsed. If the XML cannot be fetched, the profile stays empty and the form is still
        // kept.
        if (profile->GetXml(&xml) == S_OK)
            form.gui->profile = xml.Str();
    }
    return true;
}

}  // namespace

HRESULT WriteTypesXml(IXmlNodeElement* parent, const TypeSet& types) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    return common::Guarded([&]() -> HRESULT {
        // An empty list creates no element. A failure partway returns at once and leaves the
        // elements already created under the parent.
        if (!types.forms.empty()) {
            Element forms;
            KV_TRY(Child(parent, u"FormViewTypes", forms));
            for (const FormPtr& form : types.forms)
                KV_TRY(WriteForm(forms, *form));
        }
        if (!types.masters.empty()) {
            Element masters;
            KV_TRY(Child(parent, u"MasterViewTypes", masters));
            for (const MasterPtr& master : types.masters)
                KV_TRY(WriteMaster(masters, *master));
        }
        return S_OK;
    });
}

HRESULT ReadTypesXml(IXmlNodeElement* parent, TypeSet& types) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    return common::Guarded([&] {
        // Both lists are replaced, even when their elements are missing. Entries that fail are
        // dropped without an error, so S_OK does not mean that the whole document was taken over.
        ReadList(parent, u"FormViewTypes", u"FormViewType", types.forms, ReadForm);
        ReadList(parent, u"MasterViewTypes", u"MasterViewType", types.masters, ReadMaster);
        return S_OK;
    });
}

}  // namespace tavrin::types
