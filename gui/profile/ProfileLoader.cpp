/*
 * Turns a named Profile element into live objects. Each top-level child is made, given its
 * parameters and, where it supports one, a window, then filled with its nested Object elements and
 * last registered under its IntName. This work calls into the view's factory and elements, so the
 * profile is looked up again through findProfile before a registration and before the site is
 * handed over. The first top-level failure ends the load, and elements registered before it stay
 * in the profile; a nested element that fails costs just its own subtree.
 */
#include "profile/ProfileLoader.h"

#include "common/Guarded.h"
#include "profile/ElementFactory.h"
#include "profile/Profile.h"

#include <kvcom/ptr.h>

#include <utility>
#include <vector>

namespace dwnd {

namespace {

// The XML interface takes non-const strings, so the cast lets literals be passed; a null name
// passes through as null.
LPWSTR Tag(const char16_t* name) { return const_cast<LPWSTR>(name); }

// A failed call and a missing child both come back as null, so callers have one case to test.
kv::ComPtr<IXmlNodeElement> FirstChild(IXmlNodeElement* element, const char16_t* name)
{
    kv::ComPtr<IXmlNodeElement> child;
    if (FAILED(element->GetFirstChildElement(Tag(name), &child)))
        child = nullptr;
    return child;
}

kv::ComPtr<IXmlNodeElement> NextSibling(IXmlNodeElement* element, const char16_t* name)
{
    kv::ComPtr<IXmlNodeElement> sibling;
    if (FAILED(element->GetNextSiblingElement(Tag(name), &sibling)))
        sibling = nullptr;
    return sibling;
}

// Holds what one load shares. Both members are borrowed, so the factory has to outlive the loader,
// which lives on LoadProfile's stack.
class Loader {
public:
    Loader(IGuiObjectFactory* factory, HWND mainWindow) noexcept : m_factory(factory), m_main(mainWindow) {}

    HRESULT LoadTopLevel(IXmlNodeElement* xml, const std::function<CProfile*()>& findProfile);

private:
    HRESULT Make(BSTR id, kv::ComPtr<IUnknown>& object) noexcept;
    void LoadParameters(IXmlNodeElement* xml, IGUIElement* element) noexcept;
    void BindCommands(IXmlNodeElement* xml, IGUIElement* element);
    void LoadNested(IXmlNodeElement* xml, IGUIElement* top);

    IGuiObjectFactory* m_factory;
    HWND m_main;
};

// The view's factory first; whatever it cannot make, the built-in one.
HRESULT Loader::Make(BSTR id, kv::ComPtr<IUnknown>& object) noexcept
{
    object = nullptr;
    HRESULT hr = m_factory->CreateElement(id, &object);
    if (SUCCEEDED(hr) && object)
        return S_OK;
    // Drops whatever a failed or half-successful first call may have left, so the second call
    // starts with an empty pointer.
    object = nullptr;
    hr = CreateBuiltInElement(kv::Bstr(id).View(), &object);
    return SUCCEEDED(hr) && object ? S_OK : E_FAIL;
}

void Loader::LoadParameters(IXmlNodeElement* xml, IGUIElement* element) noexcept
{
    if (auto parameters = FirstChild(xml, u"Parameters"))
        element->LoadParameters(parameters);
}

// Every "Command" child offered in order; the element keeps what it accepts.
void Loader::BindCommands(IXmlNodeElement* xml, IGUIElement* element)
{
    auto command = FirstChild(xml, u"Command");
    while (command) {
        kv::Bstr id;
        // A Command without an ID is passed over, and the walk goes on with the next one.
        if (command->GetAttribute(Tag(u"ID"), &id) == S_OK) {
            kv::ComPtr<IUnknown> made;
            m_factory->CreateCommand(id, &made);
            // The factory's result code is not looked at; a null pointer is what marks a command
            // the view does not know.
            if (made)
                element->SetCommand(made);
        }
        // This moves command itself along to the next sibling, which is why the loop never assigns
        // it.
        if (command->MoveToNextSiblingElement(Tag(u"Command")) != S_OK)
            break;
    }
}

// The nested "Object" elements, depth first in document order, without
// recursion: an element that cannot be made is skipped with its subtree.
void Loader::LoadNested(IXmlNodeElement* xml, IGUIElement* top)
{
    // The chain of open ancestors, outermost first, each node paired with the element made from
    // it. An element is pushed only when it has an Object child, so the last entry is the parent
    // of current, and an empty chain means the parent is top.
    std::vector<std::pair<kv::ComPtr<IXmlNodeElement>, kv::ComPtr<IGUIElement>>> enclosing;
    kv::ComPtr<IXmlNodeElement> current = FirstChild(xml, u"Object");
    while (current) {
        kv::ComPtr<IUnknown> object;
        kv::ComPtr<IGUIElement> element;
        kv::Bstr id;
        bool made = SUCCEEDED(current->GetAttribute(Tag(u"ID"), &id)) && SUCCEEDED(Make(id, object)) &&
                    SUCCEEDED(object->QueryInterface(IGUIElement::iid, element.PutVoid())) && element;
        if (made) {
            LoadParameters(current, element);
            BindCommands(current, element);
            IGUIElement* parent = enclosing.empty() ? top : enclosing.back().second.Get();
            parent->AddElement(object);
            // Going down leaves the siblings of current for later; they are picked up when its
            // entry is popped.
            if (auto child = FirstChild(current, u"Object")) {
                enclosing.emplace_back(current, element);
                current = child;
                continue;
            }
        }
        kv::ComPtr<IXmlNodeElement> next = NextSibling(current, u"Object");
        // Climbs until some ancestor has a next sibling. With A holding B, and C following A:
        // after B there is no sibling, A is popped, and C comes next with top as its parent. When
        // the chain runs empty without a sibling, current becomes null and the walk ends.
        while (!next && !enclosing.empty()) {
            kv::ComPtr<IXmlNodeElement> done = enclosing.back().first;
            enclosing.pop_back();
            next = NextSibling(done, u"Object");
        }
        current = next;
    }
}

HRESULT Loader::LoadTopLevel(IXmlNodeElement* xml, const std::function<CProfile*()>& findProfile)
{
    kv::Bstr id;
    HRESULT hr = xml->GetAttribute(Tag(u"ID"), &id);
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;  // a missing ID is a failure, whatever the node answers
    kv::ComPtr<IUnknown> object;
    kv::ComPtr<IGUIElement> element;
    if (FAILED(Make(id, object)) || FAILED(object->QueryInterface(IGUIElement::iid, element.PutVoid())) || !element)
        return E_FAIL;
    kv::Bstr intName;
    // Without an IntName the element could not be registered, so the load fails before any
    // parameters are read or a window is made.
    if (xml->GetAttribute(Tag(u"IntName"), &intName) != S_OK)
        return E_FAIL;
    LoadParameters(xml, element);
    kv::ComPtr<IGUIWindow> window;
    // Comes before LoadNested, so nested elements are added after their top-level parent has had
    // its chance to make a window. An element without IGUIWindow goes on without one.
    if (SUCCEEDED(object->QueryInterface(IGUIWindow::iid, window.PutVoid())) && window)
        window->CreateWnd(m_main);
    LoadNested(xml, element);
    // Looked up this late because the calls above run code of the view and the elements, during
    // which the profile may have been deleted.
    CProfile* profile = findProfile();
    if (!profile)
        return E_FAIL;
    kv::ComPtr<IUnknown> unknown;
    // COM identity is defined by the pointer that a query for IUnknown returns, so that one is
    // registered rather than the pointer the factory gave.
    object->QueryInterface(IUnknown::iid, unknown.PutVoid());
    profile->Register(intName.Str(), unknown);
    return S_OK;
}

}  // namespace

HRESULT LoadProfile(std::u16string_view profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory,
                    HWND mainWindow, const std::function<CProfile*()>& findProfile) noexcept
{
    // Strings, the ancestor chain and the profile's map can throw, while this function is
    // noexcept, so the whole load runs inside Guarded.
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IXmlNodeElement> profileXml = FirstChild(xml, u"Profile");
        if (!profileXml)
            return E_INVALIDARG;
        for (;;) {
            kv::Bstr name;
            // The comparison is exact, letter case included, and the first match in document order
            // wins.
            if (profileXml->GetAttribute(Tag(u"Name"), &name) == S_OK && name.View() == profileName)
                break;
            if (profileXml->MoveToNextSiblingElement(Tag(u"Profile")) != S_OK)
                return E_INVALIDARG;
        }
        CProfile* profile = findProfile();
        if (!profile)
            return E_UNEXPECTED;
        profile->name = std::u16string(profileName);
        int version = 0, type = 0;
        if (profileXml->GetAttributeAsInt(Tag(u"Version"), 0, &version) != S_OK || version != 1)
            return E_INVALIDARG;
        profileXml->GetAttributeAsInt(Tag(u"Type"), 0, &type);  // read, without effect

        // No tag name is asked for, so any child element counts as top-level; its ID attribute,
        // not its tag, decides what is made.
        kv::ComPtr<IXmlNodeElement> element = FirstChild(profileXml, nullptr);
        if (!element)
            return S_OK;
        Loader loader(factory, mainWindow);
        do {
            HRESULT hr = loader.LoadTopLevel(element, findProfile);
            if (FAILED(hr))
                return hr;
        } while (element->MoveToNextSiblingElement(nullptr) == S_OK);

        // The last top-level element may have outlived the profile, hence one more lookup; a
        // profile that is gone here does not turn the finished load into a failure.
        if ((profile = findProfile()) != nullptr)
            if (IGUISite* site = profile->Site())
                factory->SetSite(site);
        return S_OK;
    });
}

}  // namespace dwnd
