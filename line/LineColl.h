// The script collection of a line's sub-lines and the variant enumerator
// behind the _NewEnum of the script collections. Every line class of the tree
// hands these out, the job line included.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/QMDataSetLibrary.h"

#include <span>
#include <vector>

namespace ostrel {

// An IEnumVARIANT of VT_DISPATCH variants over its own copy of the objects.
class CVariantEnum : public kv::ComImpl<CVariantEnum, IEnumVARIANT> {
public:
    explicit CVariantEnum(std::vector<kv::ComPtr<IDispatch>> items) : m_Items(std::move(items)) {}
    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) noexcept override;
    HRESULT Skip(ULONG celt) noexcept override;
    HRESULT Reset() noexcept override;
    HRESULT Clone(IEnumVARIANT** ppEnum) noexcept override;

protected:
    ~CVariantEnum() override = default;

private:
    std::vector<kv::ComPtr<IDispatch>> m_Items;
    size_t m_Pos = 0;
};

// A new CVariantEnum over the objects, as IUnknown (E_INVALIDARG for null).
HRESULT MakeVariantEnum(std::vector<kv::ComPtr<IDispatch>> items, IUnknown** ppEnum) noexcept;

// QMSubLines: a copy of the direct sub-line list. An index outside the list
// is DISP_E_BADINDEX, with the thread's error information described when
// describeBadIndex is set (the generic line's) and without it otherwise (the
// job line's).
class CLineColl : public kv::ComImpl<CLineColl, _ILines, ISupportErrorInfo> {
public:
    explicit CLineColl(std::vector<kv::ComPtr<ILine>> lines, bool describeBadIndex = true)
        : m_Lines(std::move(lines)), m_bDescribeBadIndex(describeBadIndex)
    {
    }
    static std::span<const kv::DispMember> DispTable();
    HRESULT get_Item(int iIndex, VARIANT* pvarItem) noexcept override;
    HRESULT get_Count(int* piCount) noexcept override;
    HRESULT get__NewEnum(IUnknown** ppEnum) noexcept override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override;

protected:
    ~CLineColl() override = default;

private:
    std::vector<kv::ComPtr<ILine>> m_Lines;
    bool m_bDescribeBadIndex;
};

}  // namespace ostrel
