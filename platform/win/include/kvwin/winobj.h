// Window objects: C++ objects bound to a window that see its messages first.
// Header-only and without state of its own, so that each library compiles
// its own copy: an object is found from its window through a window property
// named after the object's type, and a window procedure that the object
// replaced is called for everything the object leaves alone.
//
//   class CThing : public kv::win::WindowImpl<CThing> {
//   public:
//       // true: handled, `result` is the answer; false: the window's former
//       // procedure gets the message.
//       bool ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT& result);
//       void OnFinalMessage(HWND);   // optional: after WM_NCDESTROY
//   };
//
// Also here: registering a superclass of a system class under a new name,
// windows whose object is made on their first message, a dialog base over a
// KvDialogTemplate, a property-page base over a dialog, and the reflection
// of WM_NOTIFY, WM_COMMAND and WM_DRAWITEM back to the child that sent them.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvcom/variant.h>
#include <kvwin/resource.h>
#include <kvwin/windows.h>

#include <string>
#include <typeinfo>
#include <vector>

// A notification reflected to the control that sent it arrives as
// OCM__BASE + the original message, with the original parameters.
#ifndef OCM__BASE
#define OCM__BASE (WM_USER + 0x1c00)
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#endif

namespace kv::win {

// The name of the window property that points at an object of type T: one
// per type, so that objects of different types may subclass one window.
template <class T>
LPCWSTR ObjectPropertyName() noexcept
{
    static const std::u16string name = [] {
        std::u16string n = u"KvWindowObject:";
        for (const char* c = typeid(T).name(); *c; ++c)
            n += char16_t(static_cast<unsigned char>(*c));
        return n;
    }();
    return name.c_str();
}

// The window procedure of a registered class (a system class when
// `instance` has no class of that name); null when there is none.
inline WNDPROC ClassProcedure(HINSTANCE instance, LPCWSTR className) noexcept
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, className, &wc) && !GetClassInfoExW(nullptr, className, &wc))
        return nullptr;
    return wc.lpfnWndProc;
}

// Registers `newName` in `instance` as a copy of the class `baseName` (its
// attributes kept) with the procedure `proc` (null: the base's own). A class
// of that name that already exists is left as it is. Answers whether the
// class exists afterwards.
inline bool RegisterSuperclass(HINSTANCE instance, LPCWSTR newName, LPCWSTR baseName, WNDPROC proc) noexcept
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(instance, newName, &wc))
        return true;
    if (!GetClassInfoExW(nullptr, baseName, &wc))
        return false;
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.lpszClassName = newName;
    wc.style &= ~UINT(CS_GLOBALCLASS);
    if (proc)
        wc.lpfnWndProc = proc;
    return RegisterClassExW(&wc) != 0;
}

template <class T>
class WindowImpl {
public:
    HWND m_hWnd = nullptr;

    WindowImpl() = default;
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    // Puts the object in front of the window's procedure.
    bool SubclassWindow(HWND hWnd) noexcept
    {
        if (m_hWnd || !IsWindow(hWnd))
            return false;
        if (!SetPropW(hWnd, ObjectPropertyName<T>(), static_cast<T*>(this)))
            return false;
        m_hWnd = hWnd;
        m_superProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowImpl::ObjectProc)));
        return true;
    }

    // Gives the window its former procedure back when no one subclassed it
    // after this object; answers the window.
    HWND UnsubclassWindow() noexcept
    {
        HWND h = m_hWnd;
        if (!h)
            return nullptr;
        if (IsWindow(h)) {
            if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)) == &WindowImpl::ObjectProc)
                SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
            RemovePropW(h, ObjectPropertyName<T>());
        }
        m_hWnd = nullptr;
        return h;
    }

    // The window's former procedure, for what the object passes on.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept
    {
        return m_superProc ? CallWindowProcW(m_superProc, m_hWnd, msg, wParam, lParam)
                           : ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
    }

    // The object of a window, or null.
    static T* FromHandle(HWND hWnd) noexcept
    {
        return static_cast<T*>(static_cast<void*>(GetPropW(hWnd, ObjectPropertyName<T>())));
    }

    // Creates a window of the class `wc` describes (registered in
    // wc.hInstance on first use; its procedure is replaced by one that binds
    // each new window to the object creating it), so that the object sees
    // every message from WM_NCCREATE on. The class's own messages that the
    // object leaves alone go to DefWindowProcW. Null on failure.
    HWND Create(const WNDCLASSEXW& wc, HWND parent, const RECT& rect, LPCWSTR title, DWORD style,
                DWORD exStyle = 0, UINT id = 0) noexcept
    {
        if (m_hWnd)
            return nullptr;
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        if (!GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing)) {
            WNDCLASSEXW mine = wc;
            mine.cbSize = sizeof mine;
            mine.lpfnWndProc = &WindowImpl::StartProc;
            if (!RegisterClassExW(&mine))
                return nullptr;
        }
        Creating() = this;
        HWND h = CreateWindowExW(exStyle, wc.lpszClassName, title, style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), wc.hInstance, nullptr);
        Creating() = nullptr;
        return h == m_hWnd ? h : nullptr;
    }

    void OnFinalMessage(HWND) noexcept {}

protected:
    ~WindowImpl() = default;

    WNDPROC m_superProc = nullptr;

    // The object whose Create is running on this thread.
    static WindowImpl*& Creating() noexcept
    {
        static thread_local WindowImpl* creating = nullptr;
        return creating;
    }

    // The class procedure of Create's classes: the first message of a new
    // window binds it to the creating object; a window without one (made by
    // someone else's CreateWindowExW) gets the default handling.
    static LRESULT StartProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
    {
        WindowImpl* self = Creating();
        if (!self || self->m_hWnd || FromHandle(hWnd))
            return ::DefWindowProcW(hWnd, msg, wParam, lParam);
        Creating() = nullptr;
        if (!SetPropW(hWnd, ObjectPropertyName<T>(), static_cast<T*>(self)))
            return ::DefWindowProcW(hWnd, msg, wParam, lParam);
        self->m_hWnd = hWnd;
        self->m_superProc = &::DefWindowProcW;
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowImpl::ObjectProc));
        return ObjectProc(hWnd, msg, wParam, lParam);
    }

    static LRESULT ObjectProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
    {
        T* self = FromHandle(hWnd);
        if (!self)
            return ::DefWindowProcW(hWnd, msg, wParam, lParam);
        LRESULT result = 0;
        bool handled = false;
        if (msg != WM_NCDESTROY)
            handled = self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result);
        if (!handled)
            result = self->DefWindowProc(msg, wParam, lParam);
        if (msg == WM_NCDESTROY) {
            self->UnsubclassWindow();
            self->OnFinalMessage(hWnd);
        }
        return result;
    }
};

// The procedure of a class whose windows each get a new T on their first
// message: the window gets the procedure of the class `T::BaseClassName()`
// back, a new T subclasses it and sees the message. T deletes itself in
// OnFinalMessage.
template <class T>
LRESULT CreateObjectOnFirstMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    WNDPROC base = ClassProcedure(nullptr, T::BaseClassName());
    if (!base)
        return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    T* object = new (std::nothrow) T();
    if (!object || !object->SubclassWindow(hWnd)) {
        delete object;
        return CallWindowProcW(base, hWnd, msg, wParam, lParam);
    }
    return SendMessageW(hWnd, msg, wParam, lParam);
}

// Sends a notification of a child back to that child as OCM_*: answers
// whether the message was one that is reflected (and sets `result`).
inline bool ReflectNotifications(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    HWND child = nullptr;
    switch (msg) {
    case WM_NOTIFY:
        if (lParam)
            child = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
        break;
    case WM_COMMAND:
        child = reinterpret_cast<HWND>(lParam);
        break;
    case WM_DRAWITEM:
        if (lParam)
            child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        break;
    default:
        return false;
    }
    if (!child || !IsWindow(child))
        return false;
    result = SendMessageW(child, OCM__BASE + msg, wParam, lParam);
    return true;
}

// WM_STYLECHANGING of a page inside a property frame: the extended style
// keeps WS_EX_CONTROLPARENT, so that the frame's keyboard navigation enters
// the page. Answers whether the message was handled (and sets `result`).
inline bool KeepControlParentStyle(WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    if (wParam != WPARAM(GWL_EXSTYLE) || !lParam)
        return false;
    reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew |= WS_EX_CONTROLPARENT;
    result = 0;
    return true;
}

// A dialog whose procedure is T::ProcessWindowMessage. T gives its
// template with `static const KvDialogTemplate& DialogTemplate()`. The
// object is bound on WM_INITDIALOG; until then the dialog's own handling
// serves. Answers to messages that a dialog procedure returns directly
// (WM_INITDIALOG, WM_CTLCOLOR*, ...) are returned; the others go through
// DWLP_MSGRESULT.
template <class T>
class DialogImpl {
public:
    HWND m_hWnd = nullptr;

    DialogImpl() = default;
    DialogImpl(const DialogImpl&) = delete;
    DialogImpl& operator=(const DialogImpl&) = delete;

    HWND Create(HWND parent, LPARAM initParam = 0) noexcept
    {
        m_initParam = initParam;
        return CreateDialogIndirectParamW(Instance(), &T::DialogTemplate(), parent, &DialogImpl::StartProc,
                                          reinterpret_cast<LPARAM>(this));
    }

    INT_PTR DoModal(HWND owner, LPARAM initParam = 0) noexcept
    {
        m_initParam = initParam;
        return DialogBoxIndirectParamW(Instance(), &T::DialogTemplate(), owner, &DialogImpl::StartProc,
                                       reinterpret_cast<LPARAM>(this));
    }

    BOOL DestroyWindow() noexcept
    {
        HWND h = m_hWnd;
        return h ? ::DestroyWindow(h) : FALSE;
    }

    BOOL EndDialog(INT_PTR result) noexcept { return ::EndDialog(m_hWnd, result); }

    HWND GetDlgItem(int id) const noexcept { return ::GetDlgItem(m_hWnd, id); }

    // Centres the dialog on `over` (null: its parent or owner).
    void CenterWindow(HWND over = nullptr) noexcept
    {
        if (!over)
            over = GetParent(m_hWnd);
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        bool child = (GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_CHILD) != 0;
        if (over && IsWindow(over)) {
            if (child)
                GetClientRect(over, &area);
            else
                GetWindowRect(over, &area);
        }
        RECT me{};
        GetWindowRect(m_hWnd, &me);
        int w = me.right - me.left, h = me.bottom - me.top;
        SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                     area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void OnFinalMessage(HWND) noexcept {}

    static T* FromHandle(HWND hWnd) noexcept
    {
        return static_cast<T*>(static_cast<void*>(GetPropW(hWnd, ObjectPropertyName<T>())));
    }

protected:
    ~DialogImpl() = default;

    LPARAM m_initParam = 0;

    // The library's instance, so that the template finds the window classes
    // the library registered.
    static HINSTANCE Instance() noexcept { return KvModuleInstance(reinterpret_cast<const void*>(&StartProc)); }

    static INT_PTR StartProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
    {
        T* self = FromHandle(hWnd);
        if (!self && msg == WM_INITDIALOG && lParam) {
            self = static_cast<T*>(reinterpret_cast<DialogImpl*>(lParam));
            self->m_hWnd = hWnd;
            SetPropW(hWnd, ObjectPropertyName<T>(), self);
            lParam = self->m_initParam;
        }
        if (!self)
            return FALSE;
        LRESULT result = 0;
        bool handled = msg != WM_NCDESTROY && self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result);
        if (msg == WM_NCDESTROY) {
            RemovePropW(hWnd, ObjectPropertyName<T>());
            self->m_hWnd = nullptr;
            self->OnFinalMessage(hWnd);
            return FALSE;
        }
        if (!handled)
            return FALSE;
        switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return static_cast<INT_PTR>(result);
        default:
            SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
};

// A property page over a dialog, a COM object of class T (listing
// IPropertyPage and the `Extra` interfaces). T gives `static const KvDialogTemplate&
// DialogTemplate()` and `static const char16_t* Title()`; it may hide
// `HRESULT ApplyChanges()` (the work of Apply while the page is dirty).
// The dialog is created hidden as a child of the frame's window.
template <class T, class... Extra>
class PropertyPageImpl : public kv::ComImpl<T, IPropertyPage, Extra...>, public DialogImpl<T> {
public:
    HRESULT SetPageSite(IPropertyPageSite* pPageSite) noexcept override
    {
        if (pPageSite && m_pageSite)
            return E_UNEXPECTED;
        m_pageSite = pPageSite;
        return S_OK;
    }

    HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL) noexcept override
    {
        if (!pRect)
            return E_POINTER;
        if (this->m_hWnd)
            return S_OK;
        if (!this->Create(hWndParent))
            return E_FAIL;
        return Move(pRect);
    }

    HRESULT Deactivate() noexcept override
    {
        this->DestroyWindow();
        return S_OK;
    }

    HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) noexcept override
    {
        if (!pPageInfo)
            return E_POINTER;
        const KvDialogTemplate& t = T::DialogTemplate();
        RECT size{0, 0, t.cx, t.cy};
        // Dialog units to pixels as the dialog manager does (6 x 13 base).
        pPageInfo->size = SIZE{size.right * 6 / 4, size.bottom * 13 / 8};
        pPageInfo->pszTitle = nullptr;
        if (const char16_t* title = T::Title()) {
            size_t n = std::char_traits<char16_t>::length(title);
            auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
            if (!copy)
                return E_OUTOFMEMORY;
            std::char_traits<char16_t>::copy(copy, title, n + 1);
            pPageInfo->pszTitle = copy;
        }
        pPageInfo->pszDocString = nullptr;
        pPageInfo->pszHelpFile = nullptr;
        pPageInfo->dwHelpContext = 0;
        return S_OK;
    }

    HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) noexcept override
    {
        if (cObjects && !ppUnk)
            return E_POINTER;
        m_objects.clear();
        try {
            for (ULONG i = 0; i < cObjects; ++i)
                m_objects.emplace_back(ppUnk[i]);
        } catch (...) {
            m_objects.clear();
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Show(UINT nCmdShow) noexcept override
    {
        if (!this->m_hWnd)
            return E_UNEXPECTED;
        ShowWindow(this->m_hWnd, int(nCmdShow));
        return S_OK;
    }

    HRESULT Move(LPCRECT pRect) noexcept override
    {
        if (!pRect)
            return E_POINTER;
        if (!this->m_hWnd)
            return E_UNEXPECTED;
        MoveWindow(this->m_hWnd, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top,
                   TRUE);
        return S_OK;
    }

    HRESULT IsPageDirty() noexcept override { return m_dirty ? S_OK : S_FALSE; }

    HRESULT Apply() noexcept override
    {
        if (!m_dirty)
            return S_OK;
        HRESULT hr = static_cast<T*>(this)->ApplyChanges();
        if (SUCCEEDED(hr))
            SetDirty(false);
        return hr;
    }

    HRESULT Help(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    // The interface's member is named as the including file saw it (with or
    // without the window layer's TranslateAccelerator macro): both serve.
#pragma push_macro("TranslateAccelerator")
#undef TranslateAccelerator
    HRESULT TranslateAccelerator(MSG*) noexcept { return E_NOTIMPL; }
    HRESULT TranslateAcceleratorW(MSG*) noexcept { return E_NOTIMPL; }
#pragma pop_macro("TranslateAccelerator")

    HRESULT ApplyChanges() noexcept { return S_OK; }

    // Marks the page and tells the frame (which enables its Apply button).
    void SetDirty(bool dirty) noexcept
    {
        if (m_dirty == dirty)
            return;
        m_dirty = dirty;
        if (m_pageSite)
            m_pageSite->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE
                                             : PROPPAGESTATUS_CLEAN);
    }

protected:
    ~PropertyPageImpl() override = default;

    kv::ComPtr<IPropertyPageSite> m_pageSite;
    std::vector<kv::ComPtr<IUnknown>> m_objects;
    bool m_dirty = false;
};

}  // namespace kv::win
