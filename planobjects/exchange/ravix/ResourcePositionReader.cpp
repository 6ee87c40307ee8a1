// The resource import's reading of an expense table: machines and materials
// into the calculation's lists, merged or added.
#include "exchange/ravix/ExchangeWriter.h"
#include "exchange/ravix/ExpenseTableReader.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/text.h>

namespace osgard {

namespace {

// Brings the machines and materials of an expense table into the two resource lists given in the
// targets. ReadExchangeResourcePositions walks the positions in order: resources nested in an
// expense go through MergeExchangeResource, which scales the price and then asks
// HasIdenticalResource and UpdateResourcePrice whether a new line is still needed, while
// standalone machine and material positions are inserted without asking. Both questions rest on
// FindResource and answer true when the insertion should go ahead. The factors of an expense must
// be read before its resources, because the merge takes its indices and comment texts from them.
std::u16string ResourceCellText(ILine* line, const char16_t* name)
{
    std::u16string text;
    GetCellText(line, name, text);
    return text;
}

// The first first-level line of the list with the code, name and unit.
template <class Match>
kv::ComPtr<ILine> FindResource(ILine* listRoot, const std::u16string& code, const std::u16string& name,
                               const std::u16string& unit, Match&& alsoMatches)
{
    std::vector<kv::ComPtr<ILine>> lines;
    // A null list or a failed listing counts as no match, so both callers then answer true.
    if (!listRoot || FAILED(ListSubLines(listRoot, GUID{}, 1, lines)))
        return nullptr;
    for (const kv::ComPtr<ILine>& line : lines)
        if (line && ResourceCellText(line.Get(), u"Code") == code && ResourceCellText(line.Get(), u"Name") == name &&
            ResourceCellText(line.Get(), u"Unit") == unit && alsoMatches(line.Get()))
            return line;
    return nullptr;
}

}  // namespace

// True means that no line has this code, name, unit and price, so the caller may insert. Prices
// are compared at two decimals: 100.004 matches a stored 100.00, 100.01 does not.
bool HasIdenticalResource(ILine* listRoot, const std::u16string& code, const std::u16string& name,
                          const std::u16string& unit, double price)
{
    return !FindResource(listRoot, code, name, unit, [&](ILine* line) {
        double linePrice = 0;
        GetCellDouble(line, u"Price", &linePrice);
        return IsNearlyEqual(RoundTo(linePrice, 2), RoundTo(price, 2));
    });
}

// Overwrites the price of the first line with the same code, name and unit, whatever it was, and
// returns false; true means there was no such line and one has to be inserted.
bool UpdateResourcePrice(ILine* listRoot, const std::u16string& code, const std::u16string& name,
                         const std::u16string& unit, double price)
{
    kv::ComPtr<ILine> line = FindResource(listRoot, code, name, unit, [](ILine*) { return true; });
    if (!line)
        return true;
    PutCellDouble(line.Get(), u"Price", price);
    return false;
}

// Returns true only when a new line was inserted; false also covers a resource found in the list,
// a price updated in place and an element of another name.
bool MergeExchangeResource(const CXmlNode& element, const CExchangeFactorSet& set, ITypeManager2* types,
                           ILine* listRoot)
{
    BSTR nameText = nullptr;
    element.GetName(&nameText);
    const std::u16string elementName(nameText ? nameText : u"", kv::StrLen(nameText));
    SysFreeString(nameText);
    const bool machine = elementName == u"Machine";
    if (!machine && elementName != u"Material")
        return false;
    const std::u16string code = AttrText(element, u"code"), name = AttrText(element, u"name"),
                         unit = AttrText(element, u"unit");
    double price = AttrReal(element, u"price");
    if (price < 0)
        price = 0;
    // Scaling comes before the lookups, so the list is compared with the price that would be
    // stored: 100 with an index of 1.2 is looked up as 120.
    if (set.flag1)
        price *= machine ? set.machineIndex : set.materialIndex;
    // With both flags set, an identical line ends the work here, and one differing only in price
    // gets the new price below. With neither, the resource is inserted even if it repeats a line.
    if (set.flag2 && !HasIdenticalResource(listRoot, code, name, unit, price))
        return false;
    if (set.flag3 && !UpdateResourcePrice(listRoot, code, name, unit, price))
        return false;
    kv::ComPtr<ILine> line =
        InsertExchangeLine(listRoot, types, machine ? u"Машина" : u"Материал", ExchangeLineKind::SubLine);
    if (!line)
        return false;
    PutCellText(line.Get(), u"Code", code);
    PutCellText(line.Get(), u"Name", name);
    PutCellText(line.Get(), u"Unit", unit);
    PutCellDouble(line.Get(), u"Rate", 0);
    PutCellDouble(line.Get(), u"Price", RoundTo(price, 2));
    PutCellText(line.Get(), u"Comment", machine ? set.machineSlot : set.materialSlot);
    return true;
}

void ReadExchangeResourcePositions(const ExchangeTargets& targets, const CXmlNode& expenseTable,
                                   const ResourceImportOptions& options)
{
    if (!expenseTable.IsValid())
        throw ExchangeError{E_POINTER};
    ForEachChildNamed(ChildNamed(expenseTable, u"Positions"), u"Position", [&](const CXmlNode& position) {
        const std::u16string kind = AttrText(position, u"type", u"expense");
        if (kind == u"expense") {
            CXmlNode expense = ChildNamed(position, u"Expense");
            // The exception ends the whole walk; lines inserted for earlier positions are not
            // taken back here.
            if (!expense.IsValid())
                throw ExchangeError{E_FAIL};
            CExchangeFactorSet set;
            set.flag1 = options.applyCoefficients;
            set.flag2 = options.addNewResources;
            set.flag3 = options.replaceExistingResources;
            ReadExchangeFactors(set, ChildNamed(expense, u"Factors"));
            if (options.importMachines)
                ForEachChildNamed(ChildNamed(expense, u"Machines"), u"Machine", [&](const CXmlNode& element) {
                    MergeExchangeResource(element, set, targets.types, targets.machines);
                });
            if (options.importMaterials)
                ForEachChildNamed(ChildNamed(expense, u"Materials"), u"Material", [&](const CXmlNode& element) {
                    MergeExchangeResource(element, set, targets.types, targets.materials);
                });
            // Leaves only the lambda, so the walk goes on with the next position.
            return;
        }
        const bool machine = kind == u"machine";
        if ((machine && !options.importMachines) || (kind == u"material" && !options.importMaterials) ||
            (!machine && kind != u"material"))
            return;
        CXmlNode element = ChildNamed(position, machine ? u"Machine" : u"Material");
        if (!element.IsValid())
            throw ExchangeError{E_FAIL};
        kv::ComPtr<ILine> line = InsertExchangeLine(machine ? targets.machines : targets.materials, targets.types,
                                                    machine ? u"Машина" : u"Материал", ExchangeLineKind::ListLine);
        if (!line)
            return;
        PutCellText(line.Get(), u"Code", AttrText(element, u"code"));
        PutCellText(line.Get(), u"Name", AttrText(element, u"name"));
        PutCellText(line.Get(), u"Unit", AttrText(element, u"unit"));
        PutCellDouble(line.Get(), u"Rate", 0);
        PutCellDouble(line.Get(), u"Price", AttrReal(element, u"price"));
        GUID id{};
        line->GetID(&id);
        line->SetID(id);
    });
}

}  // namespace osgard
