// The library's one COM object: creating it makes the three controls global
// window classes of the process. It holds no state of its own.
#pragma once

#include <kvcom/object.h>

#include "idl/QMCommonControlsLibrary.h"

namespace hestrum {

extern const char kRegistrarScript[];  // registry script 201

class CRegistrar : public kv::ComImpl<CRegistrar, ICmnCtlRegistrar> {
public:
    // Registers the control classes; a failed class registration does not
    // fail the creation.
    HRESULT FinalConstruct() noexcept;

protected:
    ~CRegistrar() override = default;
};

}  // namespace hestrum
