// The contract between the recalculation engine and its line processors.
#pragma once

#include <kvcom/types.h>

namespace osgard {

class CPlanRecalcEngine;

// Prepare answers 0 when the current change concerns the processor (its
// Process runs), a positive value when it does not, and a negative value to
// abort the change pass of the item.
class CMasterObject {
public:
    virtual HRESULT Attach(CPlanRecalcEngine* engine) = 0;
    virtual int Prepare() = 0;
    virtual int Process() = 0;
    virtual int RecalcAll() = 0;
    virtual int Finish() = 0;

protected:
    ~CMasterObject() = default;
};

}  // namespace osgard
