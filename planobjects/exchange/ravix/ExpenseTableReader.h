// The position reader of the exchange document: the positions of one
// "ExpenseTable" into job lines with labour, machines, materials and
// additional costs (ReadExchangeExpenseTable), or into the machine and
// material lists alone (ReadExchangeResourcePositions).
#pragma once

#include "exchange/XmlNode.h"
#include "exchange/ravix/ExchangeFactorSet.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"

#include <string>
#include <unordered_set>

struct IPlanJobLine;

namespace osgard {

// Where the lines of an import go and what they are made with.
struct ExchangeTargets {
    ITypeManager2* types = nullptr;
    // The position numbers the user ticked in the document structure.
    const std::unordered_set<int>* selection = nullptr;
    ILine* links = nullptr;
    ILine* machines = nullptr;
    ILine* materials = nullptr;
};

struct ExpenseTableOptions {
    bool applyFactors = false;
    bool decodeFactors = false;
    bool createLinks = false;
    bool jobsForResources = false;
    bool factorsOnSpecialMaterials = false;
    bool overheadFromFactors = false;
    bool useConvertTable = false;
    bool overheadFromTable = false;
    bool extraCostsFromTable = false;
    bool indexSpecialMaterials = false;
    bool indexSpecialMachines = false;
    std::u16string performer;
};

// Every selected position of the table as a job under sectionJob; counter
// counts every position, selected or not, across the sections of an import.
// Raises ExchangeError (E_POINTER for a missing argument, E_FAIL for a
// position without its element); the lines made before stay.
void ReadExchangeExpenseTable(const ExchangeTargets& targets, const CXmlNode& expenseTable, ILine* sectionJob,
                              const ExpenseTableOptions& options, int& counter, IForm* form);

struct ResourceImportOptions {
    bool applyCoefficients = false;
    bool addNewResources = false;
    bool replaceExistingResources = false;
    bool importMachines = false;
    bool importMaterials = false;
};

void ReadExchangeResourcePositions(const ExchangeTargets& targets, const CXmlNode& expenseTable,
                                   const ResourceImportOptions& options);

// The "Position" children of the element's first "Positions".
int CountExchangePositions(const CXmlNode& element);

// A machine or material of a position as a sub-line of job: true with its
// rate and line, false when the element is neither.
bool AddPositionResource(IPlanJobLine* job, const CXmlNode& element, const CExchangeFactorSet& set,
                         ITypeManager2* types, double* rate, ILine** line);
bool MergeExchangeResource(const CXmlNode& element, const CExchangeFactorSet& set, ITypeManager2* types,
                           ILine* listRoot);
// False when a first-level line of the list has the code, name and unit
// (and the price to the cent); UpdateResourcePrice gives that line the price.
bool HasIdenticalResource(ILine* listRoot, const std::u16string& code, const std::u16string& name,
                          const std::u16string& unit, double price);
bool UpdateResourcePrice(ILine* listRoot, const std::u16string& code, const std::u16string& name,
                         const std::u16string& unit, double price);

// Line insertion as the readers do it: a line of the type under parent,
// first or last, with the insertion flags of its kind; null when the host
// refuses.
enum class ExchangeLineKind { ListLine, SubLine, Link };
kv::ComPtr<ILine> InsertExchangeLine(ILine* parent, ITypeManager2* types, const char16_t* type,
                                     ExchangeLineKind kind, bool first = false);

}  // namespace osgard
