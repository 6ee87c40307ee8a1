// The drivers of the Ravix imports: local estimates into a new group of jobs
// section by section, the performed volumes of acts onto matching jobs, and
// resources into the machine and material lists. Failures are raised as
// message texts (RaisedText) for the module to show.
#pragma once

#include "exchange/ImportExportModule.h"
#include "exchange/ravix/ExpenseTableReader.h"

#include <string>

namespace osgard {

// The numbers of the document structure: a section is 2000000 plus its index
// among the sections of all estimate and act forms; a position counts from 1
// through the whole document.
inline constexpr int kFirstSectionNumber = 2000000;

inline constexpr const char16_t* kErrNoEstimates = u"В данном документе не содержатся локальные сметы";
inline constexpr const char16_t* kErrNoPerformance = u"Исходный документ не содержит информацию о выполнении.";

struct EstimateImportOptions {
    bool deleteExisting = false;
    bool applyFactors = true;
    bool decodeFactors = false;
    bool createLinks = true;
    bool jobsForResources = true;
    bool overheadFromFactors = false;
    bool useConvertTable = false;
    bool overheadFromTable = false;
    bool extraCostsFromTable = false;
};

// Whether the document holds a local estimate or an act; false on any failure.
bool HasEstimateForms(const std::u16string& path);

void ImportExchangeEstimates(const std::u16string& path, IForm* form, ImportExportState& module,
                             const EstimateImportOptions& options);
// Which positions of the acts are read: those of the module's import
// selection, or all of them (the acts import started without the structure
// dialog).
enum class ActsSelection { Ticked, Everything };
void ImportExchangeActs(ImportExportState& module, IForm* form, const std::u16string& path, bool replacePerformance,
                        ActsSelection selection = ActsSelection::Ticked);
void ImportExchangeResources(const std::u16string& path, IForm* form, ImportExportState& module,
                             const ResourceImportOptions& options);

}  // namespace osgard
