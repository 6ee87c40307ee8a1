// The script collection of a line's sub-lines. Every line class of the tree
// hands it out, the job line included; the _NewEnum of the script
// collections hands out the runtime's variant enumerator.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/enumvariant.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "idl/QMDataSetLibrary.h"

#include <span>
#include <vector>

namespace ostrel {

// The variant enumerator of the script collections is the runtime's.
using kv::MakeVariantEnum;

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
