/*
 * Finds what the import and export code needs among the host's COM objects. Access starts from the
 * outer-objects collection, whose named items give the plan form and the view's window; from the
 * form the helpers go on to its document, its first master, a data set's root line and its report
 * date. A missing object or failed call ends the chain with null, false or a fallback value
 * instead of an exception, so callers test the result. The functions share no state and may be
 * called in any order.
 */
#include "exchange/ModuleServices.h"

#include "idl/Calendar.h"
#include "idl/QMDocumentLibrary.h"
#include "recalc/CellAccess.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

namespace osgard {

namespace {

constexpr int kFirstPlanVersion = 3;

// The result of Item is not looked at: item starts out null, so a null return is the sign of a
// missing entry. The variant owns the allocated name until VariantClear frees it.
kv::ComPtr<IDispatch> OuterItem(IDispatch* outerObjects, const char16_t* name)
{
    kv::ComPtr<IOuterObjects> outer;
    if (!outerObjects || outerObjects->QueryInterface(IOuterObjects::iid, outer.PutVoid()) != S_OK || !outer)
        return nullptr;
    VARIANT index{};
    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(name);
    kv::ComPtr<IDispatch> item;
    outer->Item(index, item.GetAddressOf());
    VariantClear(&index);
    return item;
}

// False leaves it to the caller's initial value to mean something, which is why callers start from
// 0.
bool FormInt(IForm* form, const char16_t* name, int* value)
{
    kv::ComPtr<_IData> data;
    return GetFormPropertyData(form, name, data.GetAddressOf()) && data && SUCCEEDED(data->get_Int(value));
}

}  // namespace

bool GetPlanForm(IDispatch* outerObjects, IForm** form)
{
    if (!form)
        return false;
    *form = nullptr;
    // The output is already null here, so each early return below leaves the caller with no stale
    // pointer.
    kv::ComPtr<IDispatch> item = OuterItem(outerObjects, u"Form");
    kv::ComPtr<IForm> found;
    if (!item || item->QueryInterface(IForm::iid, found.PutVoid()) != S_OK || !found)
        return false;
    int version = 0;
    if (!FormInt(found.Get(), u"KVTVER", &version) || version < kFirstPlanVersion)
        return false;
    *form = found.Detach();
    return true;
}

HWND GetOwnerWindow(IDispatch* outerObjects)
{
    kv::ComPtr<IDispatch> view = OuterItem(outerObjects, u"View");
    if (!view)
        return GetActiveWindow();
    // The view is reached by late binding: the property name is turned into a dispatch id, which
    // is then read with Invoke.
    LPOLESTR name = const_cast<LPOLESTR>(u"hWnd");
    DISPID id = 0;
    if (FAILED(view->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id)))
        return GetActiveWindow();
    DISPPARAMS none{};
    VARIANT result{};
    const HRESULT hr = view->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                    nullptr, nullptr);
    HWND window = nullptr;
    // The handle arrives as a 32-bit integer and is widened through intptr_t to pointer size
    // before the cast; a result of another variant type counts as no window.
    if (SUCCEEDED(hr) && result.vt == VT_I4)
        window = reinterpret_cast<HWND>(static_cast<intptr_t>(result.lVal));
    VariantClear(&result);
    return window && IsWindow(window) ? window : GetActiveWindow();
}

std::u16string CalculationName(const std::u16string& path)
{
    // A dot counts only inside the last path component. In "/a.b/plan" the last separator is at 4,
    // so the name starts at 5, and the dot at 2 belongs to the folder: the fallback name is
    // returned. With "a.b.rvx" only the last extension goes, giving "a.b".
    const size_t slash = path.find_last_of(u"/\\");
    const size_t dot = path.find_last_of(u'.');
    const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    if (dot == std::u16string::npos || dot < nameAt)
        return u"Смета";
    return path.substr(nameAt, dot - nameAt);
}

kv::ComPtr<IQMDocument> FormDocument(IForm* form)
{
    kv::ComPtr<IUnknown> host, docHost;
    kv::ComPtr<IFormManager> forms;
    kv::ComPtr<IQMDocument> document;
    // Two hosts are climbed: the form's host must be a form manager, and that manager's own host
    // must be the document.
    if (!form || FAILED(form->GetHost(host.GetAddressOf())) || !host ||
        host->QueryInterface(IFormManager::iid, forms.PutVoid()) != S_OK || !forms ||
        FAILED(forms->GetHost(docHost.GetAddressOf())) || !docHost ||
        docHost->QueryInterface(IQMDocument::iid, document.PutVoid()) != S_OK || !document)
        return nullptr;
    return document;
}

kv::ComPtr<IMaster> FirstMaster(IForm* form)
{
    kv::ComPtr<IMaster> master;
    CAUUID ids{};
    if (!form || FAILED(form->GetMasterIDs(&ids)))
        return master;
    if (ids.cElems > 0 && ids.pElems)
        form->GetMaster(ids.pElems[0], master.GetAddressOf());
    // The identifier array is the caller's to free, also when it holds no usable element.
    CoTaskMemFree(ids.pElems);
    return master;
}

kv::ComPtr<ILine> MasterDataSet(IMaster* master, const char16_t* name)
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> root;
    if (master && SUCCEEDED(master->GetPropertyByName(name, property.GetAddressOf())) && property)
        property->GetDataSet(root.GetAddressOf());
    return root;
}

bool LineTypeId(ITypeManager2* types, const char16_t* name, GUID* id)
{
    kv::ComPtr<ILineTypeInfo> info;
    return types && SUCCEEDED(types->GetLineTypeInfoByName(name, info.GetAddressOf())) && info &&
           SUCCEEDED(info->GetTypeID(id));
}

bool HasReportDate(IForm* form)
{
    int set = 0;
    return form && FormInt(form, u"IsReportDateSet", &set) && set != 0;
}

void ApplyReportDate(IForm* form, IPlanJobLine* job)
{
    if (!form || !job || !HasReportDate(form))
        return;
    kv::ComPtr<_IData> data;
    kv::ComPtr<IDateTimeData> date;
    SYSTEMTIME st{};
    if (GetFormPropertyData(form, u"ReportDate", data.GetAddressOf()) && data &&
        data->QueryInterface(IDateTimeData::iid, date.PutVoid()) == S_OK && date && SUCCEEDED(date->GetValue(&st)))
        job->SetReportDate(st);
}

}  // namespace osgard
