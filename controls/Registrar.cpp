// The registrar object and its registry script.
#include "Registrar.h"

#include "ControlClasses.h"

#include <kvcom/classscript.h>

namespace hestrum {

// There is no versioned ProgID.
const char kRegistrarScript[] = KV_UNVERSIONED_CLASS_SCRIPT(
    "QMCommCtl.Registrar", "{F9A7D688-536A-4FB1-91A6-7EEA28FB943D}", "QM Common Controls Registrar", "Apartment", "");

HRESULT CRegistrar::FinalConstruct() noexcept
{
    RegisterControlClasses();
    return S_OK;
}

}  // namespace hestrum
