// CVsExpOrig: the bridge to Vessora's rate and price database. It drives
// Vessora's own database component (NativeDatabase.h) and hands out rates,
// their resources, and the current material and machine of the price base
// as the value objects of this library. One object serves the whole process.
#pragma once

#include "NativeDatabase.h"
#include "VsObject.h"

#include <mutex>
#include <span>

namespace ulvane {

class CExpense;

// A per-object lock; recursive, since a call into the native database may
// come back into the object on its own thread.
class CLockable {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// The number of the object's members running at the moment.
class CEntranceCounter {
protected:
    int32_t m_entrance = 0;
};

class CVsExpOrig : public VsObject<CVsExpOrig, _IVsExpOrig, ISupportErrorInfo>,
                   public CLockable,
                   public CEntranceCounter {
public:
    static std::span<const kv::DispMember> DispTable();
    void FinalRelease() noexcept { Disconnect(); }

    HRESULT GetExpenses(int32_t year, int32_t month, _IVsExpenses** expenses) noexcept override;
    HRESULT GetMaterials(int32_t year, int32_t month, _IVsResources** resources) noexcept override;
    HRESULT GetMachines(int32_t year, int32_t month, _IVsResources** resources) noexcept override;
    HRESULT GetExpenseByCode(int32_t year, int32_t month, BSTR code, _IVsExpense** expense) noexcept override;
    HRESULT RegisterDatabase() noexcept override;
    HRESULT ShowDBWnd() noexcept override;
    HRESULT InitVsExp(int32_t flag, HWND owner) noexcept override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override
    {
        return riid == _IVsExpOrig::iid ? S_OK : S_FALSE;
    }

protected:
    ~CVsExpOrig() override = default;

private:
    class Entrance;

    // Automation passes the owner window as a number.
    HRESULT InitVsExpByNumber(int32_t flag, int64_t owner) noexcept;

    // Connects, applies the entrance rule and runs a member's work with the
    // counter raised; failures become error information.
    template <class Work>
    HRESULT Run(Work&& work) noexcept;
    HRESULT Connect();
    void Disconnect() noexcept;
    // True (after the warning) when another member is running.
    bool Refused() noexcept;
    kv::ComPtr<IUnknown> Base(NativeBase which);
    HRESULT CurrentResource(int32_t kind, _IVsResources** resources);
    HRESULT ShowWindowIn(NativeWindowMode mode);
    HRESULT FillExpense(INativeRateRecord* record, CExpense& expense);

    bool m_connected = false;
    kv::ComPtr<INativeDatabase> m_database;
    HWND m_owner = nullptr;
};

}  // namespace ulvane
