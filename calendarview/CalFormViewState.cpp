// The calendar view's stored settings: the stream "FormViewData" in the
// form's storage (FORMATS.md). The print engine writes its own block in the
// middle of the stream, so a view without an engine can neither write nor
// read it.
#include "CalFormView.h"

#include "common/ByteIO.h"
#include "common/StreamLength.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

constexpr const char16_t* kCalViewStream = u"FormViewData";
// A title is a counted UTF-16 text with its terminator; past this it is damage.
constexpr uint32_t kCalMaxTitleBytes = 1u << 20;
// The profile text: at most this many bytes, and never more than the stream holds.
constexpr uint64_t kCalMaxProfileBytes = 1u << 20;

}  // namespace

HRESULT CCalFormView::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    if (!m_printEngine)
        return E_FAIL;
    kv::ComPtr<IStream> stream;
    KV_TRY(storage->CreateStream(kCalViewStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));

    common::ByteWriter out(stream.Get());
    out.U8(1);
    out.U8(1);
    out.Guid(m_viewTypeManagerID);
    out.Guid(m_formViewTypeID);
    out.Guid(m_viewInstanceID);
    out.Guid(m_dataFormID);
    const UINT titleLength = m_title.Get() ? SysStringLen(m_title.Get()) : 0;
    if (m_title.Get()) {
        out.U32((titleLength + 1) * 2);
        out.Raw(m_title.Get(), titleLength * 2);
        out.U16(0);
    } else {
        out.U32(0);
    }
    out.I32(int32_t(m_profile.size()));
    out.Raw(m_profile.data(), m_profile.size() * 2);
    out.Guid(m_calPropID);
    out.Guid(m_startDatePropID);
    out.Guid(m_finishDatePropID);
    KV_TRY(out.Status());
    KV_TRY(m_printEngine->SaveSettings(stream.Get()));

    const POINT scroll = m_window.ScrollOffset();
    out.I32(scroll.x);
    out.I32(scroll.y);
    for (COLORREF color : m_colors)
        out.U32(color);
    out.Raw(&m_font, sizeof m_font);
    out.I32(m_layoutIndex);
    out.I32(m_year);
    out.I32(m_headerMode);
    return out.Status();
}

HRESULT CCalFormView::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    if (!m_printEngine)
        return E_FAIL;
    kv::ComPtr<IStream> stream;
    KV_TRY(storage->OpenStream(kCalViewStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));

    common::ByteReader in(stream.Get());
    uint8_t version = 0, baseVersion = 0;
    in.U8(version);
    in.U8(baseVersion);
    GUID managerID{}, typeID{}, instanceID{}, formID{};
    if (in.Guid(managerID))
        m_viewTypeManagerID = managerID;
    if (in.Guid(typeID))
        m_formViewTypeID = typeID;
    if (in.Guid(instanceID))
        m_viewInstanceID = instanceID;
    if (in.Guid(formID))
        m_dataFormID = formID;
    KV_TRY(in.Status());

    uint32_t titleBytes = 0;
    KV_TRY(in.U32(titleBytes) ? S_OK : in.Status());
    if (titleBytes == 1 || titleBytes > kCalMaxTitleBytes)
        return E_FAIL;
    if (titleBytes > 0) {
        const auto left = common::BytesLeft(stream.Get());
        if (!left || *left < titleBytes)
            return STG_E_READFAULT;
        std::u16string title((titleBytes + 1) / 2, u'\0');
        if (!in.Raw(title.data(), titleBytes))
            return in.Status();
        title.resize(std::u16string(title.c_str()).size());  // up to the terminator
        m_title = kv::Bstr(std::u16string_view(title));
    } else {
        m_title = kv::Bstr();
    }

    int32_t profileLength = 0;
    KV_TRY(in.I32(profileLength) ? S_OK : in.Status());
    if (profileLength > 0) {
        const auto left = common::BytesLeft(stream.Get());
        const uint64_t bytes = uint64_t(profileLength) * 2;
        if (bytes > kCalMaxProfileBytes || !left || *left < bytes)
            return E_FAIL;
        std::u16string profile(size_t(profileLength), u'\0');
        if (!in.Raw(profile.data(), size_t(bytes)))
            return in.Status();
        m_profile = std::move(profile);
    } else {
        m_profile.clear();
    }

    GUID calPropID{}, startPropID{}, finishPropID{};
    if (in.Guid(calPropID))
        m_calPropID = calPropID;
    if (in.Guid(startPropID))
        m_startDatePropID = startPropID;
    if (in.Guid(finishPropID))
        m_finishDatePropID = finishPropID;
    KV_TRY(in.Status());
    KV_TRY(m_printEngine->LoadSettings(stream.Get()));

    int32_t x = 0, y = 0;
    in.I32(x);
    in.I32(y);
    KV_TRY(in.Status());
    m_window.SetScrollOffset(x, y);

    CalColors colors{};
    for (COLORREF& color : colors) {
        uint32_t value = 0;
        in.U32(value);
        color = value;
    }
    LOGFONTA font{};
    in.Raw(&font, sizeof font);
    int32_t layout = 0, year = 0, headerMode = 0;
    in.I32(layout);
    in.I32(year);
    in.I32(headerMode);
    KV_TRY(in.Status());
    // A height of 0 would give months of no size; plan dates keep the year in 16 bits.
    if (layout < 0 || layout > 3 || font.lfHeight < 1 || font.lfHeight > 72 || year < 1 || year > 9999)
        return E_FAIL;
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_colors = colors;
    m_font = font;
    SetLayout(layout);
    m_year = year;
    SetHeaderMode(headerMode);

    m_calendar.Reset();
    m_form.Reset();
    kv::ComPtr<IForm> form;
    if (FAILED(GetDataForm(&form)) || !form)
        return E_FAIL;
    m_form = form;
    m_jobDays = std::make_unique<CCalJobDays>(form.Get());
    m_jobDays->Rebuild();
    UpdateContentSize();
    return S_OK;
}

}  // namespace orvane
