// The step by which a job line setter takes a typed duration.
#include "DurationText.h"

namespace brask {

HRESULT ApplyDurationText(BSTR* text, SYSTEMTIME* target, WORD limit) noexcept
{
    if (!text || !target)
        return E_POINTER;
    SYSTEMTIME parsed{};
    const HRESULT hrParse = ParseDurationText(*text ? *text : u"", limit, &parsed);
    if (SUCCEEDED(hrParse))
        *target = parsed;
    else if (hrParse == E_UNEXPECTED)
        PostDurationMessage(kDurationTooLargeMessage);
    BSTR normal = nullptr;
    const HRESULT hrFormat = FormatDurationText(target, &normal);
    SysFreeString(*text);
    *text = normal;
    if (FAILED(hrParse) || FAILED(hrFormat))
        return E_FAIL;
    return S_OK;
}

}  // namespace brask
