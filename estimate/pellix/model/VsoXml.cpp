/*
 * Turns a read document into an XML tree by walking forms, masters, expenses and resources from
 * the outside in, appending each element to its parent before setting its attributes. Numbers and
 * flags first become text through the three public formatters, while strings pass as they are. The
 * order of the calls is the order of the output, so moving a line changes the resulting document.
 * Nothing is kept between calls.
 */
#include "model/VsoXml.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pellix {

namespace {

// Widens each char to one UTF-16 unit without decoding, which is right for ASCII only. The callers
// here pass just digits, signs and letters made by to_chars or snprintf.
std::u16string Ascii(const char* text, size_t n)
{
    return std::u16string(text, text + n);
}

void SetReal(kv::xml::Node node, std::u16string_view name, double value)
{
    kv::xml::SetAttribute(node, name, RealText(value));
}

// The three resource kinds share one shape. The caller picks the element name and what the second
// number is called, so labour writes "Cost" where machines and materials write "Rate".
void AddResource(kv::xml::Document& xml, kv::xml::Node resources, const char16_t* element,
                 const VsoResourceItem& item, const char16_t* secondName, bool withUsed)
{
    kv::xml::Node node = xml.AppendElement(resources, element);
    kv::xml::SetAttribute(node, u"Code", item.code);
    kv::xml::SetAttribute(node, u"Name", item.name);
    kv::xml::SetAttribute(node, u"Unit", item.unit);
    SetReal(node, u"Price", item.first);
    SetReal(node, secondName, item.second);
    // Any nonzero flag byte becomes "true", so the byte's exact value does not survive in the XML.
    if (withUsed)
        kv::xml::SetAttribute(node, u"Used", BoolText(item.used != 0));
}

void AddExpense(kv::xml::Document& xml, kv::xml::Node expenses, const VsoExpense& e)
{
    kv::xml::Node node = xml.AppendElement(expenses, u"Expense");
    kv::xml::SetAttribute(node, u"Code", e.code);
    kv::xml::SetAttribute(node, u"Name", e.name);
    kv::xml::SetAttribute(node, u"Unit", e.unit);
    SetReal(node, u"Quantity", e.quantity);
    SetReal(node, u"Direct", e.directCost);
    SetReal(node, u"Salary", e.workersWages);
    SetReal(node, u"Machines", e.machineCost);
    SetReal(node, u"MachSalary", e.operatorsWages);
    SetReal(node, u"Materials", e.materialsCost);
    // Added even when all three lists are empty, so an expense without resources still has an
    // empty "Resources" element.
    kv::xml::Node resources = xml.AppendElement(node, u"Resources");
    for (const VsoResourceItem& item : e.labour)
        AddResource(xml, resources, u"Labour", item, u"Cost", false);
    for (const VsoResourceItem& item : e.machines)
        AddResource(xml, resources, u"Machine", item, u"Rate", false);
    for (const VsoResourceItem& item : e.materials)
        AddResource(xml, resources, u"Material", item, u"Rate", true);
}

}  // namespace

std::u16string IntText(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code needs no check.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return Ascii(text, size_t(end - text));
}

std::u16string RealText(double value)
{
    // These values are caught first because to_chars would spell them in its own way, such as
    // "nan" and "inf".
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"INF" : u"-INF";
    // The shortest round-trip form of a double needs at most 24 characters, as in
    // -2.2250738585072014e-308. to_chars ignores the locale, and may choose an exponent where that
    // is shorter.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return Ascii(text, size_t(end - text));
}

std::u16string BoolText(bool value)
{
    return value ? u"true" : u"false";
}

std::shared_ptr<kv::xml::Document> BuildVsoXml(const VsoDocument& document)
{
    auto xml = kv::xml::Document::Create();
    kv::xml::Node root = xml->AppendElement(xml->DocumentNode(), u"VsoDocument");
    // Eight hexadecimal digits and the terminator, which Ascii leaves out: version 0x12 becomes
    // "00000012".
    char version[9];
    std::snprintf(version, sizeof version, "%08X", document.version);
    kv::xml::SetAttribute(root, u"DocVersion", Ascii(version, 8));
    kv::xml::SetAttribute(root, u"XmlVersion", u"1.1");
    for (const VsoForm& form : document.forms) {
        kv::xml::Node formNode = xml->AppendElement(root, u"Form");
        kv::xml::SetAttribute(formNode, u"ID", IntText(form.id));
        kv::xml::SetAttribute(formNode, u"ParentID", IntText(form.parentId));
        kv::xml::SetAttribute(formNode, u"Type", form.type);
        kv::xml::SetAttribute(formNode, u"Name", form.name);
        for (const VsoMaster& master : form.masters) {
            kv::xml::Node masterNode = xml->AppendElement(formNode, u"Master");
            kv::xml::SetAttribute(masterNode, u"ID", IntText(master.id));
            kv::xml::SetAttribute(masterNode, u"Type", u"LS");
            // A master without a name gets no attribute at all, which keeps it distinct from one
            // whose name is empty.
            if (master.name)
                kv::xml::SetAttribute(masterNode, u"Name", *master.name);
            kv::xml::Node data = xml->AppendElement(masterNode, u"MasterData");
            kv::xml::SetAttribute(data, u"PriceMonth", IntText(master.priceMonth));
            kv::xml::SetAttribute(data, u"PriceYear", IntText(master.priceYear));
            // Without an expense list the master ends after "MasterData". A list that is present
            // but empty still yields an empty "Expenses" element.
            if (!master.expenses)
                continue;
            kv::xml::Node expenses = xml->AppendElement(masterNode, u"Expenses");
            for (const VsoExpense& e : *master.expenses)
                AddExpense(*xml, expenses, e);
        }
    }
    return xml;
}

}  // namespace pellix
