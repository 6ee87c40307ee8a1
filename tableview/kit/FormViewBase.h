// CFormViewBase: the common slots of the form view contract, written once
// for every view class T, together with the members its script and module
// commands call (RunScriptCommand, RunModuleCommand, ShowStatusText) and the
// command factory it hands out.
//
// The way to the plan (the site's document, the data form, the type
// managers) is the base's too, through its SPlanWay (kit/PlanWay.h). T adds
// its window, its own slots (CreateWnd, Init, OnEvents, Load and Save,
// SaveUndo and LoadUndo, ...) and supplies:
//   static std::span<const char16_t* const> StandardCommandNames();
//   void ExecuteCommand(const std::u16string& id);
//   bool UpdateCommand(const std::u16string& id);
// Dispatch is the view's own dispatch interface: the object put into the
// outer-objects collection as "View". A T with its own FinalConstruct or
// FinalRelease calls the base's.
#pragma once

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>
#include <kvstorage/storage.h>
#include <kvwin/windows.h>

#include "common/FormViewHeader.h"
#include "common/Guarded.h"
#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/Undo.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "kit/GuiObjectFactory.h"
#include "kit/PlanWay.h"
#include "kit/ViewLink.h"

#include <cstring>
#include <memory>
#include <string>

namespace tavrin::kit {

// Status texts of the module commands.
inline constexpr const char16_t* kModuleNotFound = u"Внешний модуль не найден.";
inline constexpr const char16_t* kMethodNotFound = u"Метод внешнего модуля не найден.";
inline constexpr const char16_t* kMethodFailed = u"Ошибка исполнения метода внешнего модуля.";

// The page the views' project cost command opens the property frame on.
inline constexpr CLSID kProjectPricePage = CLSID_QMPlanProjectPricePropPage;

template <class T, const CLSID* Clsid, class Dispatch, class... Extra>
class CFormViewBase
    : public kv::ComImpl<T, IFormViewWindow, IEventSink, IPersistStorage, IPersistUndo, Dispatch, Extra...> {
public:
    // ---- lifetime ----------------------------------------------------------

    // A view without the host's event service still works: it hears no
    // change items and posts no status texts.
    HRESULT FinalConstruct() noexcept
    {
        if (SUCCEEDED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid,
                                       m_eventService.PutVoid())) &&
            m_eventService)
            m_eventService->Advise(static_cast<IEventSink*>(Self()));
        return S_OK;
    }

    void FinalRelease() noexcept
    {
        m_link->view = nullptr;
        if (m_eventService)
            m_eventService->Unadvise(static_cast<IEventSink*>(Self()));
        if (m_hWnd && IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }

    // ---- IViewWindow: the common slots ------------------------------------

    HRESULT GetWindow(HWND* window) noexcept override { return common::Out(window, m_hWnd); }
    HRESULT ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }

    HRESULT SetSite(IViewWindowSite* site) noexcept override
    {
        if (site == m_plan.site.Get())
            return S_OK;
        m_plan.site = site;
        return S_OK;
    }
    HRESULT GetSite(IViewWindowSite** site) noexcept override
    {
        if (!site)
            return E_INVALIDARG;
        *site = m_plan.site.Get();
        if (*site)
            (*site)->AddRef();
        return S_OK;
    }
    HRESULT GetViewType(GUID* formViewType) noexcept override { return common::Out(formViewType, m_formViewTypeID); }
    HRESULT GetTitle(BSTR* title) noexcept override
    {
        if (!title)
            return E_INVALIDARG;
        *title = nullptr;
        if (!m_title.Get())
            return S_OK;
        *title = m_title.Copy();
        return *title ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetMenu(HMENU* menu) noexcept override { return common::Out(menu, m_hMenu); }
    HRESULT GetAccelerators(HACCEL* accelerators) noexcept override { return common::Out(accelerators, m_hAccel); }
    HRESULT GetGuiProfileDesc(BSTR* profile) noexcept override
    {
        if (!profile)
            return E_INVALIDARG;
        *profile = SysAllocStringLen(m_profile.data(), UINT(m_profile.size()));
        return *profile ? S_OK : E_OUTOFMEMORY;
    }

    // ---- IFormViewWindow: the common slots --------------------------------

    HRESULT SetDocID(GUID documentID) noexcept override
    {
        m_documentID = documentID;
        return S_OK;
    }
    HRESULT GetDataFormID(GUID* dataFormID) noexcept override { return common::Out(dataFormID, m_plan.dataFormID); }
    HRESULT SetDataFormID(GUID dataFormID) noexcept override
    {
        m_plan.dataFormID = dataFormID;
        return S_OK;
    }
    // A view without a rebar of its own, without a clipboard form of its
    // content and with nothing to refresh besides its change items.
    HRESULT LoadRebar(HWND) noexcept override { return S_OK; }
    HRESULT SaveRebar(HWND) noexcept override { return S_OK; }
    HRESULT TryLoadFromHGlobal(IUnknown*) noexcept override { return S_FALSE; }
    HRESULT TrySaveToHGlobal(IUnknown*) noexcept override { return S_FALSE; }
    HRESULT UpdateContent() noexcept override { return S_OK; }

    // ---- IPersistStorage and IPersistUndo: the common slots ---------------

    // One slot serves IPersist::GetClassID and IPersistUndo::GetClassID.
    HRESULT GetClassID(CLSID* clsid) noexcept override { return common::Out(clsid, *Clsid); }
    HRESULT IsDirty() noexcept override { return S_FALSE; }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }

    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override
    {
        if (!id)
            return E_INVALIDARG;
        if (m_undoID == 0 && buffer) {
            int fresh = 0;
            if (SUCCEEDED(buffer->NewObjectID(&fresh)))
                m_undoID = fresh;
        }
        *id = m_undoID;
        return S_OK;
    }
    HRESULT SetUndoID(int id) noexcept override
    {
        m_undoID = id;
        return S_OK;
    }

    // ---- slots every view answers alike -----------------------------------

    HRESULT GetGuiObjectFactory(IGuiObjectFactory** factory) noexcept override
    {
        if (!factory)
            return E_POINTER;
        return MakeGuiObjectFactory(factory);
    }
    // No view keeps a status text of its own: the empty text.
    HRESULT GetPermanentStatus(BSTR* status) noexcept override
    {
        if (!status)
            return E_POINTER;
        *status = SysAllocString(u"");
        return *status ? S_OK : E_OUTOFMEMORY;
    }

    // ---- what the commands call -------------------------------------------

    // A new factory bound to this view, with its own command cache.
    HRESULT MakeGuiObjectFactory(IGuiObjectFactory** factory) noexcept
    {
        if (!factory)
            return E_INVALIDARG;
        *factory = nullptr;
        CGuiObjectFactory<T>* p = nullptr;
        HRESULT hr = kv::CreateObject(&p, m_link);
        if (SUCCEEDED(hr))
            *factory = p;
        return hr;
    }

    // Runs a script procedure of the data form with the outer objects "Form"
    // and "View". Neither a missing form nor the script's answer is reported.
    HRESULT RunScriptCommand(const std::u16string& procedure) noexcept
    {
        return common::Guarded([&] {
            FormCall call;
            if (!PrepareFormCall(call))
                return S_OK;
            call.form->ExecuteScript(procedure.c_str(), call.outer.Get());
            return S_OK;
        }, S_OK);
    }

    // Invokes a method of one of the data form's external modules with the
    // outer objects as its one argument; failures go to the status line.
    HRESULT RunModuleCommand(const std::u16string& module, const std::u16string& method) noexcept
    {
        return common::Guarded([&] {
            FormCall call;
            if (!PrepareFormCall(call))
                return S_OK;
            kv::ComPtr<_IExtModules> modules;
            // A form type without modules: nothing to find and nothing to say
            // (the host may answer with no collection or an empty one).
            int moduleCount = 0;
            if (FAILED(call.formDispatch->get_Modules(&modules)) || !modules ||
                (SUCCEEDED(modules->get_Count(&moduleCount)) && moduleCount == 0))
                return S_OK;

            kv::Variant name{std::u16string_view(module)};
            kv::Variant found;
            if (FAILED(modules->get_Item(name, &found)) || found.vt != VT_DISPATCH || !found.pdispVal) {
                ShowStatusText(kModuleNotFound);
                return S_OK;
            }
            IDispatch* target = found.pdispVal;
            kv::Bstr methodName(method);
            LPOLESTR names[] = {methodName.Get()};
            DISPID dispid = 0;
            if (FAILED(target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid))) {
                ShowStatusText(kMethodNotFound);
                return S_OK;
            }
            // Exactly one positional argument: the collection (VT_DISPATCH, null
            // when it could not be made).
            kv::Variant argument(static_cast<IDispatch*>(call.outer.Get()));
            DISPPARAMS params{&argument, nullptr, 1, 0};
            if (FAILED(target->Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                      nullptr, nullptr)))
                ShowStatusText(kMethodFailed);
            return S_OK;
        }, S_OK);
    }

    // Posts a status text (event kind EK_STATUS_TEXT) through the event service.
    HRESULT ShowStatusText(const char16_t* text) noexcept
    {
        if (!m_eventService || !text)
            return E_FAIL;
        kv::ComPtr<IEventItem> item;
        if (FAILED(m_eventService->CreateItem(&item)) || !item)
            return E_FAIL;
        const size_t bytes = (kv::StrLen(text) + 1) * sizeof(char16_t);
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, text, bytes);
        item->SetKind(EK_STATUS_TEXT);
        item->SetText(copy);  // the item owns the copy from here on
        return m_eventService->PostNotice(item);
    }

    IEventService* EventService() const noexcept { return m_eventService.Get(); }
    IViewWindowSite* Site() const noexcept { return m_plan.site.Get(); }
    const GUID& DataFormID() const noexcept { return m_plan.dataFormID; }

    // ---- the way to the plan (SPlanWay) -------------------------------------

    HRESULT GetDocument(IQMDocument** document) const noexcept { return m_plan.GetDocument(document); }
    HRESULT GetDataForm(IForm** form) const noexcept { return m_plan.GetDataForm(form); }
    HRESULT GetTypeManagers(ITypeManager2** typeManager, IFormViewTypeManager** viewTypeManager) const noexcept
    {
        return m_plan.GetTypeManagers(typeManager, viewTypeManager);
    }
    const SPlanWay& PlanWay() const noexcept { return m_plan; }

    // The header of the view's stream and undo record, as the view holds it.
    common::FormViewHeader Header() const
    {
        return {m_plan.viewTypeManagerID, m_formViewTypeID, m_viewInstanceID, m_plan.dataFormID, m_title, m_profile};
    }
    // A header read whole replaces the view's.
    void TakeHeader(common::FormViewHeader&& header) noexcept
    {
        m_plan.viewTypeManagerID = header.viewTypeManagerID;
        m_formViewTypeID = header.formViewTypeID;
        m_viewInstanceID = header.viewInstanceID;
        m_plan.dataFormID = header.dataFormID;
        m_title = std::move(header.title);
        m_profile = std::move(header.profile);
    }

protected:
    CFormViewBase() : m_link(std::make_shared<ViewLink<T>>())
    {
        m_link->view = Self();
        CoCreateGuid(&m_viewInstanceID);
    }
    ~CFormViewBase() override
    {
        m_link->view = nullptr;
        if (m_hAccel)
            DestroyAcceleratorTable(m_hAccel);
    }

    T* Self() noexcept { return static_cast<T*>(this); }

    // The view's accelerator table from module's resource id, replacing the
    // one loaded before; the base frees it with the view.
    void LoadViewAccelerators(HINSTANCE module, int id) noexcept
    {
        if (m_hAccel)
            DestroyAcceleratorTable(m_hAccel);
        m_hAccel = LoadAcceleratorsW(module, MAKEINTRESOURCEW(id));
    }

    // What a script or module call of the data form takes: the form, its
    // dispatch face and the outer objects (null when the host's collection
    // cannot be made).
    struct FormCall {
        kv::ComPtr<IForm> form;
        kv::ComPtr<_IForm> formDispatch;
        kv::ComPtr<IOuterObjects> outer;
    };
    // False without the data form or its dispatch face. (A test view may
    // answer a form of its own through a GetDataForm of its own.)
    bool PrepareFormCall(FormCall& call) noexcept
    {
        if (FAILED(Self()->GetDataForm(&call.form)) || !call.form ||
            FAILED(call.form->QueryInterface(_IForm::iid, call.formDispatch.PutVoid())) || !call.formDispatch)
            return false;
        call.outer = MakeOuterObjects(call.formDispatch);
        return true;
    }

    // A new OuterObjects collection with "Form" and then "View", or null when
    // the host's collection cannot be created.
    kv::ComPtr<IOuterObjects> MakeOuterObjects(_IForm* form) noexcept
    {
        kv::ComPtr<IOuterObjects> outer;
        if (FAILED(CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, outer.PutVoid())) ||
            !outer)
            return nullptr;
        kv::ComPtr<Dispatch> view(static_cast<Dispatch*>(Self()));
        outer->Add(u"Form", form);
        outer->Add(u"View", view.Get());
        return outer;
    }

    std::shared_ptr<ViewLink<T>> m_link;
    kv::ComPtr<IEventService> m_eventService;
    SPlanWay m_plan;  // the site, the data form ID and the view type manager ID
    GUID m_formViewTypeID{};
    GUID m_viewInstanceID{};  // which view this is among the plan's views: new per object
    GUID m_documentID{};
    kv::Bstr m_title{u""};
    HMENU m_hMenu = nullptr;
    HACCEL m_hAccel = nullptr;
    std::u16string m_profile;
    int m_undoID = 0;
    int m_modified = 1;
    HWND m_hWnd = nullptr;
};

}  // namespace tavrin::kit
