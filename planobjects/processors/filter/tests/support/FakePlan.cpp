#include "FakePlan.h"

#include "common/testing/DataFakes.h"

#include "processors/filter/FilterConditions.h"

#include <kvcom/variant.h>

namespace filtertest {

using common::testing::NewFake;

namespace {

// A property of a form: its data cell only.
class CFakeProperty : public kv::ComImpl<CFakeProperty, IProperty> {
public:
    // The data pointer must not be null, because GetDataCell calls AddRef on it without a check.
    explicit CFakeProperty(_IData* data) : m_pData(data) {}
    HRESULT GetID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetDataCell(_IData** data) noexcept override
    {
        if (!data)
            return E_INVALIDARG;
        *data = m_pData.Get();
        (*data)->AddRef();
        return S_OK;
    }
    HRESULT GetDataSet(ILine**) noexcept override { return E_NOTIMPL; }

protected:
    ~CFakeProperty() override = default;

private:
    kv::ComPtr<_IData> m_pData;
};


}  // namespace

// --- CFakeValue

kv::ComPtr<CFakeValue> CFakeValue::Int(int v)
{
    auto p = NewFake<CFakeValue>();
    p->m_nValue = v;
    return p;
}

kv::ComPtr<CFakeValue> CFakeValue::Text(std::u16string v)
{
    auto p = NewFake<CFakeValue>();
    p->m_bText = true;
    p->m_Text = std::move(v);
    return p;
}

HRESULT CFakeValue::get_Int(int* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    // A text cell refuses to be read as a number even when its text is all digits, while
    // get_String accepts both kinds.
    if (m_bText)
        return DISP_E_TYPEMISMATCH;
    *v = m_nValue;
    return S_OK;
}

// Writing a number also turns a text cell into a numeric one; the old text stays in m_Text but is
// no longer read.
HRESULT CFakeValue::put_Int(int v) noexcept
{
    m_bText = false;
    m_nValue = v;
    ++m_nWrites;
    return S_OK;
}

HRESULT CFakeValue::get_String(BSTR* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    const std::u16string text = m_bText ? m_Text : osgard::IntToText(m_nValue);
    *v = SysAllocStringLen(text.data(), UINT(text.size()));
    return *v ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFakeValue::put_String(BSTR v) noexcept
{
    m_bText = true;
    // A null BSTR is stored as empty text. The length comes from the BSTR itself, so embedded zero
    // characters survive.
    m_Text.assign(v ? v : u"", v ? SysStringLen(v) : 0);
    ++m_nWrites;
    return S_OK;
}

// --- CFakeDate

kv::ComPtr<CFakeDate> CFakeDate::Make(const SYSTEMTIME* value)
{
    auto p = NewFake<CFakeDate>();
    if (value) {
        p->m_bSet = true;
        p->m_Value = *value;
    }
    return p;
}

HRESULT CFakeDate::GetValue(SYSTEMTIME* v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    // A date made from a null pointer stays unset and fails here, leaving the caller's buffer
    // untouched, until SetValue is called.
    if (!m_bSet)
        return E_FAIL;
    *v = m_Value;
    return S_OK;
}

HRESULT CFakeDate::SetValue(SYSTEMTIME v) noexcept
{
    m_bSet = true;
    m_Value = v;
    return S_OK;
}

// --- CFakeLine

kv::ComPtr<CFakeLine> CFakeLine::Make(const GUID& type)
{
    auto p = NewFake<CFakeLine>();
    p->m_guidType = type;
    return p;
}

CFakeLine* CFakeLine::Cell(int id, const char16_t* name, _IData* data)
{
    // The id is the key: adding a cell under an existing id replaces its name and data in place,
    // so ids stay unique. Names are not checked, and a lookup by a repeated name finds the
    // earliest cell.
    for (auto& c : m_Cells)
        if (c.id == id) {
            c.name = name;
            c.data = data;
            return this;
        }
    m_Cells.push_back({id, name, kv::ComPtr<_IData>(data)});
    return this;
}

CFakeLine* CFakeLine::IntCell(int id, const char16_t* name, int value)
{
    // The temporary value dies at the end of this statement, so Cell has to take its own reference
    // before returning.
    return Cell(id, name, CFakeValue::Int(value).Get());
}

CFakeLine* CFakeLine::TextCell(int id, const char16_t* name, std::u16string value)
{
    return Cell(id, name, CFakeValue::Text(std::move(value)).Get());
}

CFakeLine* CFakeLine::DateCell(int id, const char16_t* name, const SYSTEMTIME* value)
{
    auto date = CFakeDate::Make(value);
    return Cell(id, name, date.Get());
}

// The lines must form a tree without cycles, since Collect recurses with no check for lines
// already visited.
CFakeLine* CFakeLine::Add(CFakeLine* sub)
{
    m_SubLines.emplace_back(sub);
    return this;
}

// A missing cell, null data and a text cell all give -1, which cannot be told apart from a stored
// -1.
int CFakeLine::IntOf(const char16_t* name) const
{
    const SCell* c = Find(name);
    int v = -1;
    if (!c || !c->data || FAILED(c->data->get_Int(&v)))
        return -1;
    return v;
}

int CFakeLine::WritesOf(const char16_t* name) const
{
    const SCell* c = Find(name);
    // The cast is valid only for cells made by IntCell or TextCell. Their starting values bypass
    // the put methods and so add nothing to the count.
    return c && c->data ? static_cast<CFakeValue*>(c->data.Get())->m_nWrites : 0;
}

const CFakeLine::SCell* CFakeLine::Find(int id) const
{
    for (const auto& c : m_Cells)
        if (c.id == id)
            return &c;
    return nullptr;
}

const CFakeLine::SCell* CFakeLine::Find(std::u16string_view name) const
{
    for (const auto& c : m_Cells)
        if (c.name == name)
            return &c;
    return nullptr;
}

HRESULT CFakeLine::GetID(GUID* id) noexcept { return id ? (*id = m_guidID, S_OK) : E_INVALIDARG; }

HRESULT CFakeLine::GetType(GUID* type) noexcept { return type ? (*type = m_guidType, S_OK) : E_INVALIDARG; }

HRESULT CFakeLine::GetCellByID(int id, ICell** cell) noexcept
{
    if (!cell)
        return E_INVALIDARG;
    *cell = nullptr;
    const SCell* c = Find(id);
    if (!c)
        return E_INVALIDARG;
    return common::testing::DataCell::Make(c->id, c->data.Get(), cell);
}

HRESULT CFakeLine::GetCellByName(BSTR name, ICell** cell) noexcept
{
    if (!cell || !name)
        return E_INVALIDARG;
    *cell = nullptr;
    const SCell* c = Find(std::u16string_view(name, SysStringLen(name)));
    if (!c)
        return E_INVALIDARG;
    return common::testing::DataCell::Make(c->id, c->data.Get(), cell);
}

// Walks depth first, each parent before its children, and descends through lines of other types
// too. With A holding B, followed by C, all of the wanted type, the result is A, B, C, or A, C for
// the first level only. The collected pointers are borrowed.
void CFakeLine::Collect(const GUID& type, bool onlyFirstLevel, std::vector<IUnknown*>& out)
{
    for (const auto& sub : m_SubLines) {
        if (sub->m_guidType == type)
            out.push_back(static_cast<ILine*>(sub.Get()));
        if (!onlyFirstLevel)
            sub->Collect(type, false, out);
    }
}

HRESULT CFakeLine::GetSubLines(GUID type, tagCAUNK* lines, int onlyFirstLevel) noexcept
{
    if (!lines)
        return E_INVALIDARG;
    std::vector<IUnknown*> found;
    // The method is noexcept, so an allocation failure while the vector grows has to become an
    // HRESULT here or it would end the process.
    try {
        Collect(type, onlyFirstLevel != 0, found);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    lines->cElems = ULONG(found.size());
    // No match is a success with a zero count and a null array, leaving the caller nothing to
    // free.
    lines->pElems = nullptr;
    if (found.empty())
        return S_OK;
    lines->pElems = static_cast<IUnknown**>(CoTaskMemAlloc(found.size() * sizeof(IUnknown*)));
    if (!lines->pElems) {
        // The count is reset so that it never promises elements behind a null array.
        lines->cElems = 0;
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        // The caller releases each element and then frees the array with CoTaskMemFree.
        found[i]->AddRef();
        lines->pElems[i] = found[i];
    }
    return S_OK;
}

// --- CFakeForm

kv::ComPtr<CFakeForm> CFakeForm::Make() { return NewFake<CFakeForm>(); }

// The returned pointer is borrowed from the map. Setting the same name again installs a new value
// object, so fetch the pointer afresh after that.
CFakeValue* CFakeForm::IntProperty(const char16_t* name, int value)
{
    auto data = CFakeValue::Int(value);
    m_Properties[name] = data;
    return data.Get();
}

void CFakeForm::RemoveProperty(const char16_t* name) { m_Properties.erase(name); }

int CFakeForm::IntOf(const char16_t* name) const
{
    auto it = m_Properties.find(name);
    // Reads the number directly, so a later put_String on the property does not change this
    // result.
    return it == m_Properties.end() ? -1 : it->second->m_nValue;
}

HRESULT CFakeForm::GetID(GUID* id) noexcept { return id ? (*id = GUID{}, S_OK) : E_INVALIDARG; }

// One object plays form, host and master, so GetHost and GetMaster both return this form, each
// through its own interface.
HRESULT CFakeForm::GetHost(IUnknown** host) noexcept
{
    if (!host)
        return E_INVALIDARG;
    *host = static_cast<IForm*>(this);
    AddRef();
    return S_OK;
}

HRESULT CFakeForm::GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept
{
    if (!name || !property)
        return E_INVALIDARG;
    *property = nullptr;
    auto it = m_Properties.find(name);
    if (it == m_Properties.end())
        return E_INVALIDARG;
    CFakeProperty* p = nullptr;
    // Each call creates a new property over the shared value, so writes through it reach IntOf.
    // The new object's reference passes straight to the caller, hence no AddRef.
    HRESULT hr = kv::CreateObject(&p, static_cast<_IData*>(it->second.Get()));
    *property = p;
    return hr;
}

HRESULT CFakeForm::GetMaster(DWORD, IUnknown** master) noexcept
{
    if (!master)
        return E_INVALIDARG;
    *master = static_cast<IMaster*>(this);
    AddRef();
    return S_OK;
}

}  // namespace filtertest
