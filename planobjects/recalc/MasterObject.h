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
    // The change items of the step are through: called before RecalcAll and
    // Finish and when the step ends. Work a processor put off while the
    // items came in (once per line, however many of its cells changed) is
    // done here.
    virtual void ChangesDone() {}

protected:
    ~CMasterObject() = default;
};

}  // namespace osgard
