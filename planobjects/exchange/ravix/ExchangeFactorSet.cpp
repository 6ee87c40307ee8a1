/*
 * Reads coefficients from the XML of an exchange document and combines them into one factor set.
 * ReadExchangeFactors starts from indexes already in the set, goes through the Factor elements and
 * lets the options of each decide which fields it changes. Alongside the numbers it collects the
 * products as text, which on request become the set's slots and comment. The attribute helpers
 * supply a fallback for what the XML leaves out.
 */
#include "exchange/ravix/ExchangeFactorSet.h"

#include "common/NumberText.h"
#include "helpers/Numeric.h"

#include <kvcom/text.h>

#include <vector>

namespace osgard {

namespace {

// Option values are compared with this word exactly; anything else counts as no.
constexpr const char16_t* kYes = u"Да";

// The spelled-out product of one coefficient: "1,2*(-0,5)*3".
class FactorText {
public:
    // Brackets go only around a negative value that follows another one, so that a sign never
    // stands directly after the asterisk.
    void Append(double value)
    {
        const std::u16string text = common::DoubleToText(value, 6);
        if (m_text.empty())
            m_text = text;
        else if (value < 0)
            m_text += u"*(" + text + u")";
        else
            m_text += u"*" + text;
    }
    const std::u16string& Text() const { return m_text; }

private:
    std::u16string m_text;
};

// wageMachIndex exists only as text: its number is the shared wageIndex of the set.
struct FactorTexts {
    FactorText material, machine, labour, labourMach, wage, wageMach;
    FactorText materialIndex, machineIndex, wageIndex, wageMachIndex;
};

// Multiplies field by value and spells it out, when value is not 1.
void ApplyFactor(double value, double& field, FactorText& text)
{
    // Skipping 1 also keeps the text empty, and an empty text later leaves out the whole slot.
    if (IsNearlyEqual(value, 1))
        return;
    field *= value;
    text.Append(value);
}

// The trailing separator lets slots be joined without further checks; an unused one adds nothing.
std::u16string Slot(const char16_t* name, const FactorText& text)
{
    return text.Text().empty() ? std::u16string() : name + text.Text() + u"; ";
}

// The index slot when an index was applied, else the factor slot.
std::u16string Slot(const char16_t* factorName, const FactorText& factor, const char16_t* indexName,
                    const FactorText& index)
{
    return index.Text().empty() ? Slot(factorName, factor) : Slot(indexName, index);
}

}  // namespace

// The fallback stands in only for a missing attribute; one that is present but empty gives an
// empty string. The BSTR belongs to the caller and is freed after copying.
std::u16string AttrText(const CXmlNode& node, const char16_t* name, const char16_t* fallback)
{
    BSTR text = nullptr;
    if (node.GetAttribute(name, &text) != S_OK)
        return fallback;
    std::u16string value(text ? text : u"", kv::StrLen(text));
    SysFreeString(text);
    return value;
}

// The result code is ignored, so the fallback relies on the getter leaving value alone when it
// finds nothing.
double AttrReal(const CXmlNode& node, const char16_t* name, double fallback)
{
    double value = fallback;
    node.GetAttributeAsDouble(name, &value);
    return value;
}

int AttrInt(const CXmlNode& node, const char16_t* name, int fallback)
{
    int value = fallback;
    node.GetAttributeAsInt(name, &value);
    return value;
}

// Returns the options in document order, duplicates included. An option lacking its name or value
// is skipped.
std::vector<ExchangeOption> ReadExchangeOptions(const CXmlNode& element)
{
    std::vector<ExchangeOption> options;
    ForEachChildNamed(ChildNamed(element, u"FactorOptions"), u"Option", [&](const CXmlNode& option) {
        BSTR name = nullptr, value = nullptr;
        if (option.GetAttribute(u"name", &name) == S_OK && option.GetAttribute(u"value", &value) == S_OK)
            options.push_back({std::u16string(name, kv::StrLen(name)), std::u16string(value, kv::StrLen(value))});
        // Freed on both paths, since the name may have been read although the value was missing;
        // SysFreeString accepts null.
        SysFreeString(name);
        SysFreeString(value);
    });
    return options;
}

// Multiplies and adds onto what the set already holds, so its fields need their starting values
// before the call. An invalid node leaves the set unchanged.
void ReadExchangeFactors(CExchangeFactorSet& set, const CXmlNode& factors)
{
    if (!factors.IsValid())
        return;
    FactorTexts texts;
    // An index that a price conversion table applied comes first.
    if (!IsNearlyEqual(set.materialIndex, 1))
        texts.materialIndex.Append(set.materialIndex);
    if (!IsNearlyEqual(set.machineIndex, 1))
        texts.machineIndex.Append(set.machineIndex);
    // One wage index serves workers and machinists, so it is spelled out in both texts.
    if (!IsNearlyEqual(set.wageIndex, 1)) {
        texts.wageIndex.Append(set.wageIndex);
        texts.wageMachIndex.Append(set.wageIndex);
    }
    bool profitPresent = false, overheadPresent = false;

    ForEachChildNamed(factors, u"Factor", [&](const CXmlNode& factor) {
        bool allByDirect = false, byWageFund = false;
        std::u16string kind = u"none";
        for (const ExchangeOption& option : ReadExchangeOptions(factor)) {
            // Either option switches this on, and a later no does not switch it off again. For
            // byfot and type the last one read wins.
            if (option.name == u"one4all" || option.name == u"bydirect")
                allByDirect = allByDirect || option.value == kYes;
            else if (option.name == u"byfot")
                byWageFund = option.value == kYes;
            else if (option.name == u"type")
                kind = option.value;
        }
        const double direct = AttrReal(factor, u"direct", 1);
        // With allByDirect the single direct value replaces all six separate ones: direct 1.15
        // gives 1.15 for wages, materials, machines and labour alike. A missing attribute counts
        // as 1, which leaves a product unchanged.
        auto value = [&](const char16_t* name) { return allByDirect ? direct : AttrReal(factor, name, 1); };
        const double wage = value(u"salaryworkpeople"), wageMach = value(u"salarymachinist"),
                     material = value(u"material"), machine = value(u"machine"),
                     labour = value(u"outlayworkpeople"), labourMach = value(u"outlaymachinist");

        // A factor without a type option lands here too. A kind that no branch names changes
        // nothing.
        if (kind == u"none" || kind == u"user" || kind == u"techunit") {
            ApplyFactor(material, set.materialFactor, texts.material);
            ApplyFactor(machine, set.machineFactor, texts.machine);
            ApplyFactor(labour, set.labourFactor, texts.labour);
            ApplyFactor(labourMach, set.labourMachFactor, texts.labourMach);
            ApplyFactor(wage, set.wageFactor, texts.wage);
            ApplyFactor(wageMach, set.wageMachFactor, texts.wageMach);
        } else if (kind == u"regional") {
            // A regional factor affects wages only, and only when it is marked byfot.
            if (byWageFund && !IsNearlyEqual(direct, 1)) {
                ApplyFactor(direct, set.wageFactor, texts.wage);
                ApplyFactor(direct, set.wageMachFactor, texts.wageMach);
            }
        } else if (kind == u"indexing") {
            // Done by hand instead of through ApplyFactor, because one number needs two texts.
            if (!IsNearlyEqual(wage, 1)) {
                set.wageIndex *= wage;
                texts.wageIndex.Append(wage);
                texts.wageMachIndex.Append(wage);
            }
            ApplyFactor(material, set.materialIndex, texts.materialIndex);
            ApplyFactor(machine, set.machineIndex, texts.machineIndex);
        } else if (kind == u"profit" || kind == u"overhead") {
            const bool isProfit = kind == u"profit";
            // Profit and overhead parts are added, not multiplied, with shares of the wage fund
            // kept in separate sums.
            double& sum = isProfit ? (byWageFund ? set.profitByWageFund : set.profit)
                                   : (byWageFund ? set.overheadByWageFund : set.overhead);
            sum += direct;
            if (!IsNearlyEqual(direct, 0))
                (isProfit ? profitPresent : overheadPresent) = true;
        } else if (kind == u"profitcorrection") {
            // Corrections are collected apart and applied to the finished sum in the slot text, so
            // their place among the factors does not matter.
            set.profitCorrection *= direct;
        } else if (kind == u"overheadcorrection") {
            set.overheadCorrection *= direct;
        }
    });

    // Without spellOut the numbers above are still updated; only the slots and the comment stay as
    // they were.
    if (!set.spellOut)
        return;
    set.materialSlot = Slot(u"Мат=", texts.material, u"Имат=", texts.materialIndex);
    set.machineSlot = Slot(u"ЭММ=", texts.machine, u"Имаш=", texts.machineIndex);
    set.labourSlot = Slot(u"ТЗ=", texts.labour);
    set.labourMachSlot = Slot(u"ТЗм=", texts.labourMach);
    set.wageSlot = Slot(u"ЗП=", texts.wage, u"Изп=", texts.wageIndex);
    set.wageMachSlot = Slot(u"ЗПм=", texts.wageMach, u"Изпм=", texts.wageMachIndex);
    // Parts of 0.5 and 0.1 with a correction of 0.9 give (0.5 + 0.1) * 0.9, written as "СП=0,54;".
    if (profitPresent)
        set.profitSlot =
            u"СП=" + common::DoubleToText((set.profit + set.profitByWageFund) * set.profitCorrection, 6) + u";";
    if (overheadPresent)
        set.overheadSlot =
            u"НР=" + common::DoubleToText((set.overhead + set.overheadByWageFund) * set.overheadCorrection, 6) + u";";
    // The list fixes the order in the comment. Text is appended, so whatever the comment held
    // before stays in front.
    for (const std::u16string* slot : {&set.wageSlot, &set.wageMachSlot, &set.materialSlot, &set.machineSlot,
                                       &set.labourSlot, &set.labourMachSlot, &set.profitSlot, &set.overheadSlot})
        set.comment += *slot;
}

}  // namespace osgard
