// The registrar object and its registry script.
#include "Registrar.h"

#include "ControlClasses.h"

namespace hestrum {

// There is no versioned ProgID.
const char kRegistrarScript[] = R"(HKCR
{
    QMCommCtl.Registrar = s 'QM Common Controls Registrar'
    {
        CLSID = s '{F9A7D688-536A-4FB1-91A6-7EEA28FB943D}'
    }
    NoRemove CLSID
    {
        ForceRemove {F9A7D688-536A-4FB1-91A6-7EEA28FB943D} = s 'QM Common Controls Registrar'
        {
            ProgID = s 'QMCommCtl.Registrar'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

HRESULT CRegistrar::FinalConstruct() noexcept
{
    RegisterControlClasses();
    return S_OK;
}

}  // namespace hestrum
