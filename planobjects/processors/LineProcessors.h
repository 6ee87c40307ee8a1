// The eight line processors the engine drives. Their own line calculations
// grow here; what the engine relies on (results and the engine members they
// raise) is in place for every one of them.
#pragma once

#include "recalc/MasterObject.h"
#include "filter/FilterLineProc.h"
#include "jobproc/CostDistrib.h"
#include "jobproc/JobLineProc.h"

#include <kvcom/ptr.h>

struct IForm;

namespace osgard {

using filter::CFilterLineProc;
using jobproc::CCostDistribProc;
using jobproc::CJobLineProc;

// The operation shared by processors whose step has nothing to do.
inline int EmptyStep() { return 0; }

// "Доп_затраты" lines; its Attach also serves the filter processor.
class CUsersCostLineProc final : public CMasterObject {
public:
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return EmptyStep(); }
    int Finish() override { return EmptyStep(); }

private:
    CPlanRecalcEngine* m_pEngine = nullptr;
};

class CLinkLineProc final : public CMasterObject {
public:
    virtual ~CLinkLineProc() = default;
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return EmptyStep(); }
    int Finish() override { return EmptyStep(); }

private:
    CPlanRecalcEngine* m_pEngine = nullptr;
};

// Shared by the machine and material processors.
class CResourceHelper {
public:
    CPlanRecalcEngine* m_pEngine = nullptr;
};

class CResourceLineProc : public CMasterObject {
public:
    explicit CResourceLineProc(int lineKind, int dataSet);
    virtual ~CResourceLineProc();
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override;
    int Finish() override;

protected:
    CPlanRecalcEngine* m_pEngine = nullptr;
    CResourceHelper* m_pHelper = nullptr;
    int m_nLineKind;
    int m_nOwnDataSet;
};

class CMachineLineProc final : public CResourceLineProc {
public:
    CMachineLineProc();
};

class CMaterialLineProc final : public CResourceLineProc {
public:
    CMaterialLineProc();
};

class CLabourLineProc final : public CMasterObject {
public:
    virtual ~CLabourLineProc() = default;
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return EmptyStep(); }
    int Finish() override;

private:
    CPlanRecalcEngine* m_pEngine = nullptr;
};

}  // namespace osgard
