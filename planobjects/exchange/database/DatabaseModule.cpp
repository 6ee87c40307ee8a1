// The database module.
#include "DatabaseModule.h"

#include "AssignAltCodeDlg.h"
#include "common/Guarded.h"
#include "DbCodeDlg.h"
#include "LinkPropDlg.h"

#include "common/Numeric.h"
#include "exchange/ModuleServices.h"
#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/PlanDatabase.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/QMVessaObjectsLibrary.h"
#include "recalc/CellAccess.h"

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <vector>

namespace osgard {

namespace {

constexpr int kInsertFlags = 0x1B3;
// This year and month go with each list and lookup asked of the rate database in this module, so a
// rate found by its code and the full lists refer to the same period.
constexpr int kDatabaseYear = 2000;
constexpr int kDatabaseMonth = 1;

// Shows the wait cursor while it lives.
class DbWaitCursor {
public:
    // SetCursor returns the cursor shown before, which the destructor puts back. Copying is
    // deleted because each copy would restore it once more.
    DbWaitCursor() : m_old(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~DbWaitCursor() { SetCursor(m_old); }
    DbWaitCursor(const DbWaitCursor&) = delete;
    DbWaitCursor& operator=(const DbWaitCursor&) = delete;

private:
    HCURSOR m_old;
};

// Turns a member name into its dispatch ID at run time, so the view's members can be used without
// its own interface. The cast is there because GetIDsOfNames takes non-const strings.
HRESULT DispMemberId(IDispatch* object, const char16_t* name, DISPID* id)
{
    LPOLESTR member = const_cast<LPOLESTR>(name);
    return object->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_SYSTEM_DEFAULT, id);
}

HRESULT DispGetProperty(IDispatch* object, const char16_t* name, VARIANT* out)
{
    DISPID id = 0;
    if (HRESULT hr = DispMemberId(object, name, &id); FAILED(hr))
        return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
}

// IDispatch expects the arguments in reverse order, the last one first. The calls in this module
// pass one argument or none, so the order would matter only for a new call with more.
HRESULT DispCallMethod(IDispatch* object, const char16_t* name, VARIANT* args, UINT count, VARIANT* out)
{
    DISPID id = 0;
    if (HRESULT hr = DispMemberId(object, name, &id); FAILED(hr))
        return hr;
    DISPPARAMS params{args, nullptr, count, 0};
    return object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, out, nullptr, nullptr);
}

// Fetches an outer object by name. A call that succeeds but yields a null item is turned into
// E_FAIL, so callers may use the item without a check of their own once the result is a success.
HRESULT OuterItem(IOuterObjects* objects, const char16_t* name, IDispatch** item)
{
    kv::Variant index;
    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(name);
    HRESULT hr = objects->Item(index, item);
    return FAILED(hr) ? hr : (*item ? S_OK : E_FAIL);
}

// The view and the form a command's outer objects hand over: E_NOINTERFACE
// without the outer objects or a form, E_FAIL without the view or the form item.
HRESULT OuterViewAndForm(IDispatch* outer, kv::ComPtr<IFormViewWindow>& view, kv::ComPtr<IForm>& form)
{
    kv::ComPtr<IOuterObjects> objects;
    if (!outer || outer->QueryInterface(IOuterObjects::iid, objects.PutVoid()) != S_OK || !objects)
        return E_NOINTERFACE;
    kv::ComPtr<IDispatch> viewItem, formItem;
    if (FAILED(OuterItem(objects.Get(), u"View", viewItem.GetAddressOf())) ||
        viewItem->QueryInterface(IFormViewWindow::iid, view.PutVoid()) != S_OK || !view)
        return E_FAIL;
    if (FAILED(OuterItem(objects.Get(), u"Form", formItem.GetAddressOf())))
        return E_FAIL;
    if (formItem->QueryInterface(IForm::iid, form.PutVoid()) != S_OK || !form)
        return E_NOINTERFACE;
    return S_OK;
}

// Reads a loosely typed number. A boolean gives 1 or 0 although VARIANT_TRUE is stored as -1, and
// a type not listed, an empty variant included, gives 0.
int VariantInt(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I4:
    case VT_INT:
        return v.lVal;
    case VT_I2:
        return v.iVal;
    case VT_BOOL:
        return v.boolVal ? 1 : 0;
    case VT_UI4:
    case VT_UINT:
        return int(v.ulVal);
    default:
        return 0;
    }
}

// The object a collection item or a method's result holds; null for any other value.
IUnknown* VariantObject(const VARIANT& v)
{
    // The pointer is borrowed: no reference is added, so it is valid only as long as the variant
    // keeps its value.
    return v.vt == VT_DISPATCH ? v.pdispVal : v.vt == VT_UNKNOWN ? v.punkVal : nullptr;
}

// What a call of an adding method knows of its caller.
struct SCallContext {
    kv::ComPtr<IDispatch> view;
    kv::ComPtr<IForm> form;
    // Stays all zero when the view has no position line.
    GUID positionLine{};
    int position = 0;
};

// Collects the view, the form and the insertion point from the outer objects. The view stays an
// IDispatch because PositionLine and Position are read by name. A failure can leave c partly
// filled, so it may be used only after a success.
HRESULT ReadCallContext(IDispatch* outer, SCallContext& c)
{
    kv::ComPtr<IOuterObjects> objects;
    if (!outer || outer->QueryInterface(IOuterObjects::iid, objects.PutVoid()) != S_OK || !objects)
        return E_NOINTERFACE;
    if (FAILED(OuterItem(objects.Get(), u"View", c.view.GetAddressOf())))
        return E_FAIL;
    kv::ComPtr<IDispatch> formItem;
    if (FAILED(OuterItem(objects.Get(), u"Form", formItem.GetAddressOf())))
        return E_FAIL;
    if (formItem->QueryInterface(IForm::iid, c.form.PutVoid()) != S_OK || !c.form)
        return E_NOINTERFACE;
    kv::Variant line;
    if (FAILED(DispGetProperty(c.view.Get(), u"PositionLine", &line)))
        return E_FAIL;
    // The type must be VT_DISPATCH, but a null object is accepted: it means that there is no
    // position line, and positionLine keeps its zero GUID.
    if (line.vt != VT_DISPATCH)
        return E_INVALIDARG;
    kv::ComPtr<ILine> positionLine;
    if (line.pdispVal && line.pdispVal->QueryInterface(ILine::iid, positionLine.PutVoid()) == S_OK && positionLine)
        positionLine->GetID(&c.positionLine);
    kv::Variant position;
    if (FAILED(DispGetProperty(c.view.Get(), u"Position", &position)))
        return E_FAIL;
    // Stricter than VariantInt: another integer type is refused here, since a silent 0 would be
    // taken for a real position code.
    if (position.vt != VT_I4)
        return E_INVALIDARG;
    c.position = position.lVal;
    return S_OK;
}

// The root line of the form's one calculation's data set; E_FAIL unless the
// form has exactly one master and it holds the set.
HRESULT FindLineSet(IForm* form, const char16_t* name, kv::ComPtr<ILine>& root)
{
    CAUUID ids{};
    if (FAILED(form->GetMasterIDs(&ids)))
        return E_FAIL;
    // The count and the ID are copied out before the array is freed, and the array is freed
    // whether or not the count fits. No masters and two masters both end in E_FAIL.
    const bool one = ids.cElems == 1;
    const GUID id = one ? ids.pElems[0] : GUID{};
    CoTaskMemFree(ids.pElems);
    if (!one)
        return E_FAIL;
    kv::ComPtr<IMaster> master;
    if (FAILED(form->GetMaster(id, master.GetAddressOf())) || !master)
        return E_FAIL;
    root = MasterDataSet(master.Get(), name);
    return root ? S_OK : E_FAIL;
}

// Finds the class through its ProgID, so it must be registered on the machine. Failures of the
// lookup and of the creation both come back as E_UNEXPECTED.
HRESULT CreateRateDatabase(kv::ComPtr<_IVsExpOrig>& database)
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(kProgID_VsExpOrigIndep, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, _IVsExpOrig::iid, database.PutVoid())) || !database)
        return E_UNEXPECTED;
    return S_OK;
}

// The k-th resource of a rate's or a list's resources; null when the item cannot be read or is no resource.
kv::ComPtr<_IVsResource> ResourceAt(_IVsResources* resources, int32_t k)
{
    // The index goes in as VT_I4 and counts from zero: the callers run from 0 to the count minus
    // 1.
    kv::Variant index, value;
    index.vt = VT_I4;
    index.lVal = k;
    if (FAILED(resources->get_Item(index, &value)))
        return nullptr;
    IUnknown* object = VariantObject(value);
    kv::ComPtr<_IVsResource> resource;
    if (!object || object->QueryInterface(_IVsResource::iid, resource.PutVoid()) != S_OK || !resource)
        return nullptr;
    return resource;
}

// Reads one text through the getter passed in, which lets the duplicate check use the same code
// for name, code and unit. The getter's result is not looked at.
std::u16string Text(HRESULT (_IVsResource::*get)(BSTR*) noexcept, _IVsResource* resource)
{
    kv::Bstr text;
    (resource->*get)(&text);
    return text.Str();
}

// Writes a resource's texts, its rate and its price into a plan line. With
// a rate (labour's price is the rate's pay) or without one (a list entry).
void FillResourceLine(ILine* line, _IVsResource* resource, _IVsExpense* rate)
{
    // Name, code and unit are written for resources of all types; the switch below decides just on
    // the numbers.
    kv::Bstr name, code, unit;
    resource->get_Name(&name);
    resource->get_Code(&code);
    resource->get_Unit(&unit);
    PutCellString(line, u"Name", name);
    PutCellString(line, u"Code", code);
    PutCellString(line, u"Unit", unit);
    int32_t type = 0;
    resource->get_Type(&type);
    double consumption = 0, price = 0;
    resource->get_Rate(&consumption);
    resource->get_Price(&price);
    switch (type) {
    case VRT_LABOUR: {
        // A negative labour consumption is written as zero, for example -2 as 0.0. The price is
        // the rate's salary, not the resource's own price, and stays 0 without a rate.
        PutCellDouble(line, u"Rate", consumption < 0 ? 0.0 : consumption);
        double salary = 0;
        if (rate)
            rate->get_Salary(&salary);
        PutCellDouble(line, u"Price", salary);
        break;
    }
    case VRT_MACHINE:
    case VRT_MATERIAL:
    case VRT_MATERIAL_SECOND:
        // The consumption belongs to a rate, so a plain list entry leaves the Rate cell alone. A
        // material with consumption 0.5 and price 120 gets both numbers under a job, but only the
        // price 120 in the materials list.
        if (rate)
            PutCellDouble(line, u"Rate", consumption);
        PutCellDouble(line, u"Price", price);
        break;
    default:
        break;
    }
}

// Inserts a line of the named type under `into`, placed by a position line and a position code.
// Success needs exactly S_OK and a line, so S_FALSE counts as a failure too. The new line's ID is
// optional; InsertRate asks for it so that it can take the job out again.
HRESULT InsertLine(ILine* into, const char16_t* type, ITypeManager2* types, const GUID& position, int code,
                   kv::ComPtr<ILine>& line, GUID* id)
{
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = kInsertFlags;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    s.guidPosLineID = position;
    s.iPos = code;
    s.ppRetLine = line.ReleaseAndGetAddressOf();
    HRESULT hr = into->InsertSubLine(&s);
    if (id)
        *id = s.guidRetID;
    return hr == S_OK && line ? S_OK : E_FAIL;
}

// An exact comparison of the cell's text, so a difference in case or spacing makes two resources
// distinct.
bool EqualText(ILine* line, const char16_t* cell, const std::u16string& value)
{
    std::u16string text;
    GetCellText(line, cell, text);
    return text == value;
}

// True when the set holds a first-level line of the resource's code, name,
// unit and price. A resource without any of them is never a duplicate.
bool IsDuplicateResource(ILine* set, _IVsResource* resource)
{
    const std::u16string name = Text(&_IVsResource::get_Name, resource);
    const std::u16string code = Text(&_IVsResource::get_Code, resource);
    const std::u16string unit = Text(&_IVsResource::get_Unit, resource);
    double price = 0;
    resource->get_Price(&price);
    if (name.empty() && code.empty() && unit.empty() && common::IsNearlyEqual(price, 0.0))
        return false;
    tagCAUNK lines{};
    // A set whose lines cannot be read counts as holding no duplicate, so the resource is added.
    if (FAILED(set->GetSubLines(GUID{}, &lines, TRUE)))
        return false;
    bool found = false;
    // The loop goes on to the end after a match, because each array element carries a reference
    // that must be attached to be released. Once found is true, the remaining items are only
    // released, not compared.
    for (ULONG i = 0; i < lines.cElems; ++i) {
        kv::ComPtr<IUnknown> item;
        item.Attach(lines.pElems[i]);
        kv::ComPtr<ILine> line;
        if (found || !item || item->QueryInterface(ILine::iid, line.PutVoid()) != S_OK || !line)
            continue;
        double linePrice = 0;
        GetCellDouble(line.Get(), u"Price", &linePrice);
        // The price is compared with a tolerance, as a double read back from a cell need not match
        // bit for bit. The four values must all agree: the same code at another price is a
        // separate line.
        found = EqualText(line.Get(), u"Code", code) && EqualText(line.Get(), u"Name", name) &&
                EqualText(line.Get(), u"Unit", unit) && common::IsNearlyEqual(linePrice, price);
    }
    CoTaskMemFree(lines.pElems);
    return found;
}

// The automation object behind the database commands. The adding commands follow two paths that
// both start with BeginAdding: AddRates puts jobs with their resources into the plan, and
// AddResources fills the machine and material lists. BindDocument stores the document and the type
// manager, so it must succeed before a method uses m_document or m_types. Those are bound anew on
// each such call, since the form may be another one.
class CPlanDatabaseModule : public kv::ComImpl<CPlanDatabaseModule, _IKvtDatabase, IRecalcModule> {
public:
    HRESULT AddExpense(IDispatch* outer) noexcept override { return AddRates(outer, false); }
    HRESULT AddExpenseByCode(IDispatch* outer) noexcept override { return AddRates(outer, true); }
    HRESULT AddSNBMachineLine(IDispatch* outer) noexcept override
    {
        // The member pointer picks the database list to read; the set name and the line type
        // beside it must belong to the same kind of resource.
        return AddResources(outer, u"Машины", u"Машина", &_IVsExpOrig::GetMachines);
    }
    HRESULT AddSNBMaterialLine(IDispatch* outer) noexcept override
    {
        return AddResources(outer, u"Материалы", u"Материал", &_IVsExpOrig::GetMaterials);
    }

    HRESULT RegisterDataBase(IDispatch*) noexcept override
    {
        kv::ComPtr<_IVsExpOrig> database;
        HRESULT hr = CoCreateInstance(CLSID_VsExpOrig, nullptr, CLSCTX_ALL, _IVsExpOrig::iid, database.PutVoid());
        if (FAILED(hr))
            return hr;
        // Success of the creation alone is not enough: without an object the result is E_FAIL,
        // otherwise it is the result of the registration itself.
        return database ? database->RegisterDatabase() : E_FAIL;
    }

    HRESULT LinksProperty(IDispatch* outer) noexcept override;
    HRESULT CreateReport(IDispatch* outer) noexcept override;
    HRESULT AssignAltCodes(IDispatch* outer) noexcept override;

    HRESULT SetSite(IUnknown*, DWORD) noexcept override { return S_OK; }

    static std::span<const kv::DispMember> DispTable()
    {
        using M = CPlanDatabaseModule;
        // Static, because the returned span only refers to the table and must stay valid after the
        // call.
        static const kv::DispMember table[] = {
            kv::DispMethod<M, &M::AddExpense>(DISPID_DATABASE_ADDEXPENSE, u"AddExpense"),
            kv::DispMethod<M, &M::AddExpenseByCode>(DISPID_DATABASE_ADDEXPENSEBYCODE, u"AddExpenseByCode"),
            kv::DispMethod<M, &M::RegisterDataBase>(DISPID_DATABASE_REGISTERDATABASE, u"RegisterDataBase"),
            kv::DispMethod<M, &M::LinksProperty>(DISPID_DATABASE_LINKSPROPERTY, u"LinksProperty"),
            kv::DispMethod<M, &M::CreateReport>(DISPID_DATABASE_CREATEREPORT, u"CreateReport"),
            kv::DispMethod<M, &M::AddSNBMachineLine>(DISPID_DATABASE_ADDSNBMACHINELINE, u"AddSNBMachineLine"),
            kv::DispMethod<M, &M::AddSNBMaterialLine>(DISPID_DATABASE_ADDSNBMATERIALLINE, u"AddSNBMaterialLine"),
            kv::DispMethod<M, &M::AssignAltCodes>(DISPID_DATABASE_ASSIGNALTCODES, u"AssignAltCodes"),
        };
        return table;
    }

protected:
    ~CPlanDatabaseModule() override = default;

private:
    bool BindDocument(IForm* form);
    // The start of every adding method: the caller's context, the plan's
    // document, the form's line set `setName` and the rate database.
    HRESULT BeginAdding(IDispatch* outer, const char16_t* setName, SCallContext& c, kv::ComPtr<ILine>& set,
                        kv::ComPtr<_IVsExpOrig>& database);
    HRESULT AddRates(IDispatch* outer, bool byCode) noexcept;
    HRESULT InsertRate(ILine* jobs, IUnknown* item, const SCallContext& c);
    HRESULT AddResources(IDispatch* outer, const char16_t* setName, const char16_t* typeName,
                         HRESULT (_IVsExpOrig::*list)(int32_t, int32_t, _IVsResources**) noexcept) noexcept;

    kv::ComPtr<IForm> m_form;
    // Null outside a running CreateReport, which releases it on each way out.
    kv::ComPtr<_IKVTReport> m_report;
    kv::ComPtr<IQMDocument> m_document;
    kv::ComPtr<ITypeManager2> m_types;
};

// Stores the document of the form and its type manager. If the type manager is missing, m_document
// is already new while m_types still holds its former value, so callers must stop on false.
bool CPlanDatabaseModule::BindDocument(IForm* form)
{
    kv::ComPtr<IQMDocument> document = FormDocument(form);
    if (!document)
        return false;
    m_document = document;
    kv::ComPtr<ITypeManager2> types;
    if (FAILED(document->GetTypeManager(types.GetAddressOf())) || !types)
        return false;
    m_types = types;
    return true;
}

HRESULT CPlanDatabaseModule::BeginAdding(IDispatch* outer, const char16_t* setName, SCallContext& c,
                                         kv::ComPtr<ILine>& set, kv::ComPtr<_IVsExpOrig>& database)
{
    // The order matters: the context supplies the form that the next two steps need. The rate
    // database comes last, so an unsuitable plan is refused before that component is created.
    if (HRESULT hr = ReadCallContext(outer, c); FAILED(hr))
        return hr;
    if (!BindDocument(c.form.Get()))
        return E_FAIL;
    if (HRESULT hr = FindLineSet(c.form.Get(), setName, set); FAILED(hr))
        return hr;
    return CreateRateDatabase(database);
}

// Adds one rate as a job line, with a sub-line for each resource of a known type. The position in
// c applies to the job alone. Needs m_types, which BeginAdding has bound.
HRESULT CPlanDatabaseModule::InsertRate(ILine* jobs, IUnknown* item, const SCallContext& c)
{
    kv::ComPtr<_IVsExpense> rate;
    if (!item || item->QueryInterface(_IVsExpense::iid, rate.PutVoid()) != S_OK || !rate)
        return E_FAIL;
    kv::ComPtr<ILine> job;
    GUID jobId{};
    if (FAILED(InsertLine(jobs, u"Работа", m_types.Get(), c.positionLine, c.position, job, &jobId)))
        return E_FAIL;
    // Takes the new job out again when one of its resources fails, so no half-filled job stays in
    // the plan. Jobs added by earlier calls are not touched.
    auto fail = [&] {
        jobs->RemoveSubLine(jobId, nullptr);
        return E_FAIL;
    };
    kv::Bstr name, code, unit, altCode;
    rate->get_Name(&name);
    rate->get_Code(&code);
    rate->get_Unit(&unit);
    rate->get_AltCode(&altCode);
    PutCellString(job.Get(), u"Name", name);
    PutCellString(job.Get(), u"Code", code);
    PutCellString(job.Get(), u"Unit", unit);
    PutCellString(job.Get(), u"AltCode", altCode);
    PutCellDouble(job.Get(), u"Production", 1.0);

    kv::ComPtr<_IVsResources> resources;
    // A rate whose resources cannot be had is still a success: the job stays, without sub-lines.
    if (FAILED(rate->get_Resources(resources.GetAddressOf())) || !resources)
        return S_OK;
    int32_t count = 0;
    resources->get_Count(&count);
    for (int32_t k = 0; k < count; ++k) {
        kv::ComPtr<_IVsResource> resource = ResourceAt(resources.Get(), k);
        // An item that cannot be read undoes the whole job, whereas a readable resource of an
        // unknown type is just left out further down.
        if (!resource)
            return fail();
        int32_t type = 0;
        resource->get_Type(&type);
        const char16_t* lineType = type == VRT_LABOUR                                   ? u"Затраты"
                                   : type == VRT_MACHINE                                ? u"Машина"
                                   : type == VRT_MATERIAL || type == VRT_MATERIAL_SECOND ? u"Материал"
                                                                                        : nullptr;
        if (!lineType)
            continue;
        kv::ComPtr<ILine> sub;
        // The zero GUID means that no position line is given; the caller's position line is not in
        // this job.
        if (FAILED(InsertLine(job.Get(), lineType, m_types.Get(), GUID{}, 1, sub, nullptr)))
            return fail();
        FillResourceLine(sub.Get(), resource.Get(), rate.Get());
    }
    return S_OK;
}

// Adds one rate chosen by code, or all rates of the database. The plan and the database are
// prepared before the code is asked for, so the dialog appears only when there is somewhere to
// insert. The first rate that fails ends the run, and the jobs added before it stay.
HRESULT CPlanDatabaseModule::AddRates(IDispatch* outer, bool byCode) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        DbWaitCursor wait;
        SCallContext c;
        kv::ComPtr<ILine> jobs;
        kv::ComPtr<_IVsExpOrig> database;
        if (HRESULT hr = BeginAdding(outer, u"РаботыРесурсы", c, jobs, database); FAILED(hr))
            return hr;
        if (byCode) {
            CDbCodeDlg dialog;
            // Cancelling is not an error: the command returns S_OK with the plan unchanged.
            if (dialog.DoModal(GetActiveWindow()) != IDOK)
                return S_OK;
            kv::Bstr code(dialog.Code());
            kv::ComPtr<_IVsExpense> rate;
            if (FAILED(database->GetExpenseByCode(kDatabaseYear, kDatabaseMonth, code, rate.GetAddressOf())) || !rate)
                return E_FAIL;
            return InsertRate(jobs.Get(), rate.Get(), c);
        }
        kv::ComPtr<_IVsExpenses> rates;
        if (FAILED(database->GetExpenses(kDatabaseYear, kDatabaseMonth, rates.GetAddressOf())) || !rates)
            return E_FAIL;
        int32_t n = 0;
        rates->get_Count(&n);
        // Each rate goes against the same position line with the same code:
        // walked backwards where each one lands before the ones added so far.
        const bool forward = c.position == 1 || c.position == 2;
        for (int32_t i = 0; i < n; ++i) {
            // With three rates A, B, C and position 1 or 2 the indexes run 0, 1, 2. With another
            // position they run 2, 1, 0: C goes in first, B lands before it and A before B, so the
            // plan shows A, B, C either way.
            kv::Variant value;
            if (FAILED(rates->get_Item(forward ? i : n - 1 - i, &value)))
                return E_FAIL;
            // A value that holds no object arrives as null, which InsertRate answers with E_FAIL.
            if (HRESULT hr = InsertRate(jobs.Get(), VariantObject(value), c); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

// Copies a whole resource list of the database into the named set, leaving out what the set
// already holds. Running the command again therefore adds only new entries. An error ends the run,
// but lines inserted before it remain.
HRESULT CPlanDatabaseModule::AddResources(IDispatch* outer, const char16_t* setName, const char16_t* typeName,
                                          HRESULT (_IVsExpOrig::*list)(int32_t, int32_t,
                                                                                        _IVsResources**) noexcept) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        DbWaitCursor wait;
        SCallContext c;
        kv::ComPtr<ILine> set;
        kv::ComPtr<_IVsExpOrig> database;
        if (HRESULT hr = BeginAdding(outer, setName, c, set, database); FAILED(hr))
            return hr;
        kv::ComPtr<_IVsResources> resources;
        if (FAILED((database.Get()->*list)(kDatabaseYear, kDatabaseMonth, resources.GetAddressOf())) || !resources)
            return E_FAIL;
        int32_t count = 0;
        resources->get_Count(&count);
        for (int32_t k = 0; k < count; ++k) {
            kv::ComPtr<_IVsResource> resource = ResourceAt(resources.Get(), k);
            if (!resource)
                return E_FAIL;
            // The set is read afresh for each resource, so lines added earlier in this loop count
            // as well, and an entry that occurs twice in the database list gives one line.
            if (IsDuplicateResource(set.Get(), resource.Get()))
                continue;
            kv::ComPtr<ILine> line;
            // The position line comes from the caller, but the position code is fixed at 3:
            // c.position plays no part here, unlike for jobs.
            if (FAILED(InsertLine(set.Get(), typeName, m_types.Get(), c.positionLine, 3, line, nullptr)))
                return E_FAIL;
            // The null rate marks a list entry, for which machines and materials get a price but
            // no consumption.
            FillResourceLine(line.Get(), resource.Get(), nullptr);
        }
        return S_OK;
    });
}

// Hands the view's lines to the link property page one by one, then clears the lines in the view
// and runs the page. CountLine and ReadOnly are both read before any of this, so a view without
// them ends in E_FAIL with nothing changed.
HRESULT CPlanDatabaseModule::LinksProperty(IDispatch* outer) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IOuterObjects> objects;
        if (!outer || outer->QueryInterface(IOuterObjects::iid, objects.PutVoid()) != S_OK || !objects)
            return E_NOINTERFACE;
        kv::ComPtr<IDispatch> view;
        if (FAILED(OuterItem(objects.Get(), u"View", view.GetAddressOf())))
            return E_FAIL;
        kv::Variant countValue, readOnlyValue;
        if (FAILED(DispGetProperty(view.Get(), u"CountLine", &countValue)) ||
            FAILED(DispGetProperty(view.Get(), u"ReadOnly", &readOnlyValue)))
            return E_FAIL;
        const int count = VariantInt(countValue);
        CLinkPropPage dialog;
        for (int i = 0; i < count; ++i) {
            // A plain VARIANT is enough, as an integer owns nothing that would need to be
            // released.
            VARIANT arg{};
            arg.vt = VT_INT;
            arg.intVal = i;
            kv::Variant item;
            DispCallMethod(view.Get(), u"ItemLine", &arg, 1, &item);
            kv::ComPtr<ILine> line;
            // The line stays null when the call failed or its result is no line, and AddLink is
            // still called for that index.
            if (IUnknown* object = VariantObject(item))
                object->QueryInterface(ILine::iid, line.PutVoid());
            dialog.AddLink(line.Get());
        }
        kv::Variant ignored;
        DispCallMethod(view.Get(), u"ClearLine", nullptr, 0, &ignored);
        dialog.SetReadOnly(VariantInt(readOnlyValue) != 0);
        dialog.Run(GetActiveWindow());
        return S_OK;
    });
}

// Runs the report module on the caller's view and form. A form without the KVTVER property gives
// S_OK and no report. S_FALSE stands for a version that is too low or cannot be read.
HRESULT CPlanDatabaseModule::CreateReport(IDispatch* outer) noexcept
{
    // The report module is held only while it runs.
    const HRESULT result = common::Guarded([&] {
        kv::ComPtr<IFormViewWindow> view;
        kv::ComPtr<IForm> form;
        if (HRESULT hr = OuterViewAndForm(outer, view, form); FAILED(hr))
            return hr;
        m_form = form;
        kv::ComPtr<_IData> version;
        if (!GetFormPropertyData(form.Get(), u"KVTVER", version.GetAddressOf()) || !version)
            return S_OK;
        int value = 0;
        // Version 3 is the lowest that gets a report: 2 returns S_FALSE here, 3 goes on.
        if (FAILED(version->get_Int(&value)) || value < 3)
            return S_FALSE;
        m_report = nullptr;
        if (FAILED(CoCreateInstance(CLSID_QMPlanReports, nullptr, CLSCTX_ALL, _IKVTReport::iid, m_report.PutVoid())) ||
            !m_report)
            return E_NOINTERFACE;
        m_report->CreateReport(form.Get(), view.Get());
        m_report = nullptr;
        return S_OK;
    }, S_FALSE);
    m_report = nullptr;  // also when the work broke off
    return result;
}

// Opens the native rate engine and lets the user assign alternative codes in the dialog. The form
// is bound first, because both the version check and the dialog need what BindDocument stores.
// S_OK does not tell that codes were assigned: an older document, an absent engine and a cancelled
// dialog give it too.
HRESULT CPlanDatabaseModule::AssignAltCodes(IDispatch* outer) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IFormViewWindow> view;
        kv::ComPtr<IForm> form;
        if (HRESULT hr = OuterViewAndForm(outer, view, form); FAILED(hr))
            return hr;
        m_form = form;
        // Without its document the version cannot be told: nothing is done.
        if (!BindDocument(form.Get()))
            return E_FAIL;
        int docVersion = 0;
        // A document of version 31 or lower is left as it is without an error; 32 is the first
        // that goes on.
        if (FAILED(m_document->GetCurrentDocVersion(&docVersion)) || docVersion < 32)
            return S_OK;
        kv::ComPtr<IVsNativeEngine> engine;
        kv::ComPtr<IUnknown> companion;
        // An engine or companion that cannot be created ends the command quietly, while one that
        // exists but fails to attach or open is reported as E_FAIL below.
        if (FAILED(CoCreateInstance(CLSID_VsNativeEngine, nullptr, CLSCTX_ALL, IVsNativeEngine::iid, engine.PutVoid())) ||
            !engine ||
            FAILED(CoCreateInstance(CLSID_VsNativeCompanion, nullptr, CLSCTX_ALL, IVsNativeCompanion::iid,
                                    companion.PutVoid())) ||
            !companion)
            return S_OK;
        // The companion must be attached before the engine is opened; the short-circuit keeps Open
        // from running after a failed Attach.
        if (engine->Attach(0, 0, companion.Get()) != S_OK || engine->Open(GetActiveWindow(), 0) != S_OK)
            return E_FAIL;
        kv::ComPtr<IEnumUnknown> bases;
        if (engine->EnumRateBases(bases.GetAddressOf()) != S_OK || !bases)
            return E_FAIL;
        CAssignAltCodeDlg dialog(bases.Get(), form.Get(), m_types.Get());
        // The call is modal, so the engine and the enumerator held here outlive the dialog that
        // reads from them. Its result is not needed, as the dialog writes the codes itself.
        dialog.DoModal(GetActiveWindow());
        return S_OK;
    });
}

}  // namespace

// The module class sits in the unnamed namespace, so code outside reaches it through this class
// object and not by its type.
HRESULT GetDatabaseModuleClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::ClassObjectOf<CPlanDatabaseModule>(riid, ppv);
}

}  // namespace osgard
