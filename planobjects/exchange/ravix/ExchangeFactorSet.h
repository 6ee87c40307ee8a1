// CExchangeFactorSet: the coefficients of one exchange position ("Factors"),
// as the readers apply them to its labour, machines and materials, and their
// spelled-out form for the job's comment; ReadExchangeFactors fills it.
#pragma once

#include "exchange/XmlNode.h"

#include <string>
#include <vector>

namespace osgard {

struct CExchangeFactorSet {
    // The spelled-out coefficients: the job's comment, and the fragments
    // ("Мат=..; ") that the resource lines take as their comments.
    std::u16string comment;
    std::u16string labourSlot, labourMachSlot, wageSlot, wageMachSlot, materialSlot, machineSlot, profitSlot,
        overheadSlot;
    bool spellOut = false;
    // Resource import: apply coefficients / add new resources / replace
    // existing resources. Local estimates: flag1 = factors on special
    // materials, flag4 = index special materials.
    bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;

    double labourFactor = 1, labourMachFactor = 1, wageFactor = 1, wageMachFactor = 1, materialFactor = 1,
           machineFactor = 1;
    double wageIndex = 1, materialIndex = 1, machineIndex = 1;
    double profitByWageFund = 0, overheadByWageFund = 0, profit = 0, overhead = 0;
    double profitCorrection = 1, overheadCorrection = 1;
};

// Reads every "Factor" of factors into the set; nothing when factors is not
// valid.
void ReadExchangeFactors(CExchangeFactorSet& set, const CXmlNode& factors);

// The options of an element's first "FactorOptions": each "Option" with both
// "name" and "value", in order (a later one of a name wins).
struct ExchangeOption {
    std::u16string name, value;
};
std::vector<ExchangeOption> ReadExchangeOptions(const CXmlNode& element);

// Small readers the exchange readers share: an attribute's text (empty when
// absent), real (fallback when absent) and whole number (fallback when absent).
std::u16string AttrText(const CXmlNode& node, const char16_t* name, const char16_t* fallback = u"");
double AttrReal(const CXmlNode& node, const char16_t* name, double fallback = 0);
int AttrInt(const CXmlNode& node, const char16_t* name, int fallback = 0);

}  // namespace osgard
