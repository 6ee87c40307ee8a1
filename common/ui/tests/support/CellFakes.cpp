/*
 * Builds the COM objects that the cell list tests put behind a list. The enumerators wrap a copy
 * of a FakeEntry in a new cell or property each time an item is asked for, but the copy points to
 * the same data object, so an edit made through the item shows in the test's own entries. Integer
 * data normalizes or refuses what is written to it, and data with a page names one that writes a
 * fixed value when applied. RegisterCellFakes has to run before a list looks up a type name or
 * opens that page, since both are created through their class IDs.
 */
#include "CellFakes.h"

#include <kvcom/module.h>
#include <kvwin/winobj.h>

#include <mutex>

namespace common::test {

namespace {

// Makes an object and lets the smart pointer take over its first reference, so the object goes
// when the last pointer to it does.
template <class T>
kv::ComPtr<T> New()
{
    T* p = nullptr;
    kv::CreateObject(&p);
    kv::ComPtr<T> r;
    r.Attach(p);
    return r;
}

class CFakeCell : public kv::ComImpl<CFakeCell, ICell> {
public:
    FakeEntry entry;
    // The comma expression stores the value first and then returns S_OK; the other one-line
    // getters work the same way.
    HRESULT GetID(int* id) noexcept override { return *id = 0, S_OK; }
    HRESULT GetName(BSTR* name) noexcept override { return kv::Bstr(entry.name).CopyTo(name); }
    HRESULT GetData(_IData** data) noexcept override
    {
        *data = nullptr;
        if (!entry.data)
            return E_FAIL;
        // QueryInterface adds the reference that the caller has to release, and hands out the
        // shared data object itself, not a copy of it.
        return entry.data->QueryInterface(_IData::iid, reinterpret_cast<void**>(data));
    }
    HRESULT GetFlags(int* flags) noexcept override { return *flags = 0, S_OK; }

protected:
    ~CFakeCell() override = default;
};

class CFakeProperty : public kv::ComImpl<CFakeProperty, IProperty> {
public:
    FakeEntry entry;
    HRESULT GetID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(int* type) noexcept override { return *type = entry.propertyType, S_OK; }
    HRESULT GetName(BSTR* name) noexcept override { return kv::Bstr(entry.name).CopyTo(name); }
    HRESULT GetFlags(int* flags) noexcept override { return *flags = 0, S_OK; }
    HRESULT GetDataCell(_IData** data) noexcept override
    {
        *data = nullptr;
        // A data set fails here even if its entry has a data object, so a list cannot get a value
        // for it.
        if (entry.propertyType != PROPERTY_DATA_CELL || !entry.data)
            return E_FAIL;
        return entry.data->QueryInterface(_IData::iid, reinterpret_cast<void**>(data));
    }
    HRESULT GetDataSet(ILine** line) noexcept override { return *line = nullptr, E_FAIL; }

protected:
    ~CFakeProperty() override = default;
};

class CFakeTypeRegistry : public kv::ComImpl<CFakeTypeRegistry, IQMDataTypeRegistry> {
public:
    HRESULT GetTypeName(int type, BSTR* name) noexcept override
    {
        *name = nullptr;
        switch (type) {
        case kIntegerType: return kv::Bstr(u"Целое").CopyTo(name);
        case kRealType: return kv::Bstr(u"Вещественное").CopyTo(name);
        case kTextType: return kv::Bstr(u"Строка").CopyTo(name);
        // Type 0 ends up here too, so a list that wants an empty type name has to handle that type
        // itself.
        default: return E_INVALIDARG;
        }
    }

protected:
    ~CFakeTypeRegistry() override = default;
};

// The page a data object with pages names: the user's edit is "7", written
// on Apply.
class CFakeDataPage : public kv::win::PropertyPageImpl<CFakeDataPage> {
public:
    static const KvDialogTemplate& DialogTemplate()
    {
        // The template is static because the caller gets a reference to it that must stay valid
        // after the return.
        static const KvDialogTemplate t{WS_CHILD, 0, 0, 0, 100, 50, nullptr, nullptr, 0, nullptr, nullptr, 0};
        return t;
    }
    static const char16_t* Title() { return u"Данные"; }
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) noexcept
    {
        if (msg != WM_INITDIALOG)
            return false;
        // Nobody edits the page in a test, so it reports a change as soon as it opens; pressing OK
        // then has something to apply.
        SetDirty(true);
        result = TRUE;
        return true;
    }
    HRESULT ApplyChanges() noexcept
    {
        for (auto& o : m_objects) {
            kv::ComPtr<_IData> data;
            // Objects that do not offer _IData are passed over without failing the whole Apply.
            if (SUCCEEDED(o->QueryInterface(_IData::iid, data.PutVoid())))
                data->put_String(kv::Bstr(u"7"));
        }
        return S_OK;
    }

protected:
    ~CFakeDataPage() override = default;
};

}  // namespace

HRESULT CFakeData::get_String(BSTR* p) noexcept { return kv::Bstr(text).CopyTo(p); }

// Stores a text, or for an integer its digits in normal form. An empty text or one with a
// character other than 0 to 9, which includes a minus sign, is refused for integers before
// anything is stored, so the old value stays.
HRESULT CFakeData::put_String(BSTR value) noexcept
{
    // A null BSTR is a valid empty string in COM, but a std::u16string must not be built from a
    // null pointer.
    std::u16string v = value ? std::u16string(value) : std::u16string();
    if (type == kIntegerType) {
        if (v.empty())
            return E_INVALIDARG;
        for (char16_t c : v)
            if (c < u'0' || c > u'9')
                return E_INVALIDARG;
        // Stored as the data object formats it: without leading zeros.
        size_t first = v.find_first_not_of(u'0');
        // For "042" the first other digit is at index 1, which leaves "42". In "000" there is
        // none, and a single "0" is kept so that the value does not become empty.
        v = first == std::u16string::npos ? u"0" : v.substr(first);
    }
    text = v;
    return S_OK;
}

HRESULT CFakeData::GetPages(CAUUID* pages) noexcept
{
    // The empty answer is filled in first, so an object that names no page returns S_OK with a
    // valid array of zero elements.
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (namesNoPage)
        return S_OK;
    // The caller frees the array with CoTaskMemFree, so it has to come from the COM task
    // allocator.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->pElems[0] = CLSID_FakeDataPage;
    pages->cElems = 1;
    return S_OK;
}

template <>
ICell* CFakeCells::NewItem(const FakeEntry& entry)
{
    auto cell = New<CFakeCell>();
    cell->entry = entry;
    // Detach hands the reference to the caller, who has to release the cell; without it the cell
    // would be destroyed on return.
    return cell.Detach();
}

template <>
IProperty* CFakeProperties::NewItem(const FakeEntry& entry)
{
    auto prop = New<CFakeProperty>();
    prop->entry = entry;
    return prop.Detach();
}

kv::ComPtr<CFakeData> FakeData(int type, std::u16string text, bool hasPages)
{
    auto d = New<CFakeData>();
    d->type = type;
    d->text = std::move(text);
    d->hasPages = hasPages;
    return d;
}

void RegisterCellFakes()
{
    // The fixture calls this for each test, but the class objects are registered for the whole
    // process, so later calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        DWORD cookie = 0;
        kv::ComPtr<IClassFactory> registry;
        // COM holds its own reference to a registered class object, so the local pointer may go at
        // the end of the block.
        kv::ClassObjectOf<CFakeTypeRegistry>(IID_IClassFactory, registry.PutVoid());
        CoRegisterClassObject(CLSID_QMDataTypeRegistry, registry, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        kv::ComPtr<IClassFactory> page;
        kv::ClassObjectOf<CFakeDataPage>(IID_IClassFactory, page.PutVoid());
        CoRegisterClassObject(CLSID_FakeDataPage, page, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    });
}

}  // namespace common::test
