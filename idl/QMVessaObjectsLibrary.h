// The type library of Ulvane, the bridge to Vessora's rate and price
// database: the bridge class and the value objects it hands out (rates,
// their coefficients and resources, and collections of them), all dual
// interfaces. DISPIDs are ours (estimate/ulvane/README.md lists them).
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

inline constexpr GUID LIBID_QMVessaObjectsLibrary = kv::MakeGuid("CE4CCE1D-AF04-4A78-B427-5997F9E02F56");
inline constexpr kv::TypeLibEntry kQMVessaObjectsLibrary = {LIBID_QMVessaObjectsLibrary, 1, 0,
                                                            u"QMVessaObjectsLibrary 1.0 Type Library"};

inline constexpr CLSID CLSID_VsExpOrig = kv::MakeGuid("7F19232F-2574-4A5E-8235-069975786040");
// The value objects' coclasses name their default interfaces; none is creatable.
inline constexpr CLSID CLSID_VsResource = kv::MakeGuid("4B7A2502-2E5A-4C94-8D72-0F584BDC4427");
inline constexpr CLSID CLSID_VsResources = kv::MakeGuid("38914F44-EA9B-46F6-9470-16D0E663BFDB");
inline constexpr CLSID CLSID_VsCoefficient = kv::MakeGuid("BD214E18-E459-463D-8E3F-D074BA06D10F");
inline constexpr CLSID CLSID_VsExpense = kv::MakeGuid("5F63CABC-32D7-4672-B787-3A7566727FE9");
inline constexpr CLSID CLSID_VsExpenses = kv::MakeGuid("58071456-3374-471C-B553-DB2252CAA9C2");

inline constexpr const char16_t* kProgID_VsExpOrig = u"Vessora.VsExpOrig.1";
inline constexpr const char16_t* kProgID_VsExpOrigIndep = u"Vessora.VsExpOrig";

// Resource types of _IVsResource::Type.
enum VsResourceType : int {
    VRT_LABOUR = 1,
    VRT_MACHINE = 2,
    VRT_MATERIAL = 3,
    VRT_MATERIAL_SECOND = 4,  // a material of the second kind the native database reports
};

// One resource of a rate, or the current material or machine of the price base.
struct _IVsResource : IDispatch {
    KV_INTERFACE_ID(IDispatch, "3951B8B9-7B41-4976-A98E-B224F43D5FE3");
    virtual HRESULT get_Type(int32_t* value) noexcept = 0;
    virtual HRESULT get_Code(BSTR* value) noexcept = 0;
    virtual HRESULT get_Name(BSTR* value) noexcept = 0;
    virtual HRESULT get_Unit(BSTR* value) noexcept = 0;
    virtual HRESULT get_Rate(double* value) noexcept = 0;
    virtual HRESULT get_Price(double* value) noexcept = 0;
    virtual HRESULT get_AvgGrade(double* value) noexcept = 0;
};

struct _IVsResources : IDispatch {
    KV_INTERFACE_ID(IDispatch, "199C25BF-82E9-4EC7-94DD-0ED7F8835EAD");
    // By a 0-based index (VT_I2, VT_I4) or by code, letter case ignored (VT_BSTR).
    virtual HRESULT get_Item(VARIANT index, VARIANT* item) noexcept = 0;
    virtual HRESULT get_Count(int32_t* count) noexcept = 0;
    virtual HRESULT get__NewEnum(IUnknown** items) noexcept = 0;
};

// The seven factors of a rate and their text.
struct _IVsCoefficient : IDispatch {
    KV_INTERFACE_ID(IDispatch, "9E2D03CD-1BDA-44E6-BEBD-D4CF14120B22");
    virtual HRESULT get_Direct(double* value) noexcept = 0;
    virtual HRESULT put_Direct(double value) noexcept = 0;
    virtual HRESULT get_Salary(double* value) noexcept = 0;
    virtual HRESULT put_Salary(double value) noexcept = 0;
    virtual HRESULT get_Machines(double* value) noexcept = 0;
    virtual HRESULT put_Machines(double value) noexcept = 0;
    virtual HRESULT get_MachSalary(double* value) noexcept = 0;
    virtual HRESULT put_MachSalary(double value) noexcept = 0;
    virtual HRESULT get_LabourCost(double* value) noexcept = 0;
    virtual HRESULT put_LabourCost(double value) noexcept = 0;
    virtual HRESULT get_MachLabourCost(double* value) noexcept = 0;
    virtual HRESULT put_MachLabourCost(double value) noexcept = 0;
    virtual HRESULT get_Materials(double* value) noexcept = 0;
    virtual HRESULT put_Materials(double value) noexcept = 0;
    virtual HRESULT get_String(BSTR* text) noexcept = 0;
};

// One rate of the rate base with its resources.
struct _IVsExpense : IDispatch {
    KV_INTERFACE_ID(IDispatch, "01D20074-9C50-42E4-ABE6-2FB90AB7093F");
    virtual HRESULT get_Number(int32_t* value) noexcept = 0;
    virtual HRESULT get_Code(BSTR* value) noexcept = 0;
    virtual HRESULT get_Name(BSTR* value) noexcept = 0;
    virtual HRESULT get_Unit(BSTR* value) noexcept = 0;
    virtual HRESULT get_Quantity(double* value) noexcept = 0;
    virtual HRESULT get_DirectCost(double* value) noexcept = 0;
    virtual HRESULT get_Salary(double* value) noexcept = 0;
    virtual HRESULT get_Machines(double* value) noexcept = 0;
    virtual HRESULT get_MachSalary(double* value) noexcept = 0;
    virtual HRESULT get_LabourCost(double* value) noexcept = 0;
    virtual HRESULT get_MachLabourCost(double* value) noexcept = 0;
    virtual HRESULT get_Materials(double* value) noexcept = 0;
    virtual HRESULT get_Definer(int32_t* value) noexcept = 0;
    virtual HRESULT get_Coeff(_IVsCoefficient** value) noexcept = 0;
    virtual HRESULT get_AltCode(BSTR* value) noexcept = 0;
    // A new collection at every call, holding the rate's resources.
    virtual HRESULT get_Resources(_IVsResources** value) noexcept = 0;
};

struct _IVsExpenses : IDispatch {
    KV_INTERFACE_ID(IDispatch, "08CA7D06-16ED-4B28-B519-471192D22F20");
    virtual HRESULT get_Item(int32_t index, VARIANT* item) noexcept = 0;
    virtual HRESULT get_Count(int32_t* count) noexcept = 0;
    virtual HRESULT get__NewEnum(IUnknown** items) noexcept = 0;
};

// The bridge. Year and month are accepted and not used.
struct _IVsExpOrig : IDispatch {
    KV_INTERFACE_ID(IDispatch, "772DCF11-68E4-457F-92B4-AFB8E2DC80D3");
    virtual HRESULT GetExpenses(int32_t year, int32_t month, _IVsExpenses** expenses) noexcept = 0;
    virtual HRESULT GetMaterials(int32_t year, int32_t month, _IVsResources** resources) noexcept = 0;
    virtual HRESULT GetMachines(int32_t year, int32_t month, _IVsResources** resources) noexcept = 0;
    virtual HRESULT GetExpenseByCode(int32_t year, int32_t month, BSTR code, _IVsExpense** expense) noexcept = 0;
    virtual HRESULT RegisterDatabase() noexcept = 0;
    virtual HRESULT ShowDBWnd() noexcept = 0;
    // flag not 0: remember the owner window and connect; 0: disconnect.
    virtual HRESULT InitVsExp(int32_t flag, HWND owner) noexcept = 0;
};
