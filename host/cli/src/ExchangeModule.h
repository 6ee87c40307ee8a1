// The import/export module as the exchange commands run it: the module by
// its ProgID and the outer objects naming the plan's form ("Form").
#pragma once

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/ptr.h>

namespace korvelt {

class PlanSession;

// Throw CliError (kExitFile) when the component cannot be made.
kv::ComPtr<_IKvtImportExport> CreateExchangeModule();
kv::ComPtr<IOuterObjects> ExchangeOuterObjects(PlanSession& plan);

}  // namespace korvelt
