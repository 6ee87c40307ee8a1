// The variant enumerator of automation collections.
#include <kvcom/enumvariant.h>

#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <new>

namespace kv {

namespace {

// Walks its own list of counted pointers, so the objects stay alive as long as the enumerator
// does. The position never passes the end of the list.
class CVariantEnum : public ComImpl<CVariantEnum, IEnumVARIANT> {
public:
    explicit CVariantEnum(std::vector<ComPtr<IDispatch>> items) : m_items(std::move(items)) {}

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) noexcept override
    {
        if (!rgVar)
            return E_INVALIDARG;
        ULONG n = 0;
        // With three items left and celt 5, three are delivered and the result is S_FALSE. Each
        // non-null item carries a reference that the caller must release.
        for (; n < celt && m_pos < m_items.size(); ++n, ++m_pos) {
            VariantInit(&rgVar[n]);
            rgVar[n].vt = VT_DISPATCH;
            rgVar[n].pdispVal = m_items[m_pos].Get();
            if (rgVar[n].pdispVal)
                rgVar[n].pdispVal->AddRef();
        }
        if (pCeltFetched)
            *pCeltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) noexcept override
    {
        // Clamping to what is left keeps the position in range: at 1 of 3 items, Skip(5) moves by
        // 2 and returns S_FALSE.
        const size_t left = m_items.size() - m_pos;
        m_pos += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() noexcept override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) noexcept override
    {
        if (!ppEnum)
            return E_INVALIDARG;
        CVariantEnum* copy = nullptr;
        HRESULT hr;
        try {
            hr = CreateObject(&copy, m_items);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;
        // A new enumerator starts at 0, so the position is carried over for the clone to continue
        // from the same item.
        copy->m_pos = m_pos;
        *ppEnum = copy;
        return S_OK;
    }

protected:
    ~CVariantEnum() override = default;

private:
    std::vector<ComPtr<IDispatch>> m_items;
    size_t m_pos = 0;
};

}  // namespace

HRESULT MakeVariantEnum(std::vector<ComPtr<IDispatch>> items, IUnknown** ppEnum) noexcept
{
    if (!ppEnum)
        return E_INVALIDARG;
    *ppEnum = nullptr;
    return CreateInstance<CVariantEnum>(IID_IUnknown, reinterpret_cast<void**>(ppEnum), std::move(items));
}

}  // namespace kv
