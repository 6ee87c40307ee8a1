/*
 * Serves a fixed list of sub-lines to scripts by index, by count and through an enumerator. The
 * dispatch table ties each script name to its getter. No method here changes m_Lines, so an index
 * from 0 to Count - 1 stays valid for the collection's life.
 */
#include "LineColl.h"

#include "common/Guarded.h"

#include <kvcom/errorinfo.h>
#include <kvcom/module.h>

#include <algorithm>

namespace ostrel {

// ---------------------------------------------------------------------------
// CLineColl

std::span<const kv::DispMember> CLineColl::DispTable()
{
    static const kv::DispMember t[] = {
        kv::DispGet<CLineColl, &CLineColl::get_Item>(0, u"Item"),
        kv::DispGet<CLineColl, &CLineColl::get_Count>(1, u"Count"),
        kv::DispGet<CLineColl, &CLineColl::get__NewEnum>(DISPID_NEWENUM, u"_NewEnum"),
    };
    return t;
}

HRESULT CLineColl::get_Item(int iIndex, VARIANT* pvarItem) noexcept
{
    if (!pvarItem)
        return E_INVALIDARG;
    // With three lines, 0 to 2 pass, while 3 and -1 are refused and pvarItem stays untouched.
    if (iIndex < 0 || size_t(iIndex) >= m_Lines.size()) {
        if (!m_bDescribeBadIndex)
            return DISP_E_BADINDEX;
        std::u16string source;
        LPOLESTR progId = nullptr;
        // A failed lookup only leaves the source empty; the error is still set.
        if (SUCCEEDED(ProgIDFromCLSID(CLSID_QMSubLines, &progId)) && progId) {
            source = progId;
            CoTaskMemFree(progId);
        }
        return kv::SetError(DISP_E_BADINDEX, IID__ILines,
                            u"Неправильный индекс массива. Аргумент должен быть (zero-based) индексом.", source);
    }
    _ILine* disp = nullptr;
    HRESULT hr = m_Lines[size_t(iIndex)]->QueryInterface(IID__ILine, reinterpret_cast<void**>(&disp));
    if (FAILED(hr))
        return hr;
    // The reference from QueryInterface passes to the caller in the variant, so nothing is
    // released here. VariantInit frees no earlier content.
    VariantInit(pvarItem);
    pvarItem->vt = VT_DISPATCH;
    pvarItem->pdispVal = disp;
    return S_OK;
}

HRESULT CLineColl::get_Count(int* piCount) noexcept
{
    if (!piCount)
        return E_INVALIDARG;
    *piCount = int(m_Lines.size());
    return S_OK;
}

HRESULT CLineColl::get__NewEnum(IUnknown** ppEnum) noexcept
{
    // Growing the vector may throw, which must not leave a noexcept method.
    return common::Guarded([&] {
        std::vector<kv::ComPtr<IDispatch>> items;
        for (const auto& line : m_Lines) {
            kv::ComPtr<_ILine> disp;
            line->QueryInterface(IID__ILine, disp.PutVoid());
            items.emplace_back(disp.Get());
        }
        return MakeVariantEnum(std::move(items), ppEnum);
    });
}

HRESULT CLineColl::InterfaceSupportsErrorInfo(REFIID riid) noexcept
{
    return riid == IID__ILines ? S_OK : S_FALSE;
}

}  // namespace ostrel
