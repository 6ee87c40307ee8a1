// The calendar view's stored settings: the stream "FormViewData" in the
// form's storage (FORMATS.md). The print engine writes its own block in the
// middle of the stream, so a view without an engine can neither write nor
// read it.
#include "CalFormView.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"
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

    WriteViewValues(out);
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

    SCalViewValues values;
    KV_TRY(ReadViewValues(in, values));
    ApplyViewValues(values);
    return RebindForm();
}

HRESULT CCalFormView::ReadViewValues(common::ByteReader& in, SCalViewValues& values) noexcept
{
    in.I32(values.scroll.x);
    in.I32(values.scroll.y);
    for (COLORREF& color : values.colors) {
        uint32_t value = 0;
        in.U32(value);
        color = value;
    }
    in.Raw(&values.font, sizeof values.font);
    in.I32(values.layout);
    in.I32(values.year);
    in.I32(values.headerMode);
    KV_TRY(in.Status());
    // A height of 0 would give months of no size; plan dates keep the year in 16 bits.
    if (values.layout < 0 || values.layout > 3 || values.font.lfHeight < 1 || values.font.lfHeight > 72 ||
        values.year < 1 || values.year > 9999)
        return E_FAIL;
    values.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return S_OK;
}

void CCalFormView::ApplyViewValues(const SCalViewValues& values) noexcept
{
    m_window.SetScrollOffset(values.scroll.x, values.scroll.y);
    m_colors = values.colors;
    m_font = values.font;
    SetLayout(values.layout);
    m_year = values.year;
    SetHeaderMode(values.headerMode);
}

void CCalFormView::WriteViewValues(common::ByteWriter& out) noexcept
{
    const POINT scroll = m_window.ScrollOffset();
    out.I32(scroll.x);
    out.I32(scroll.y);
    for (COLORREF color : m_colors)
        out.U32(color);
    out.Raw(&m_font, sizeof m_font);
    out.I32(m_layoutIndex);
    out.I32(m_year);
    out.I32(m_headerMode);
}

HRESULT CCalFormView::RebindForm() noexcept
{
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

// ---- undo -----------------------------------------------------------------------------

HRESULT CCalFormView::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    if (!buffer)
        return E_POINTER;
    if (!m_printEngine)
        return E_FAIL;
    if (m_undoID == 0)
        KV_TRY(buffer->NewObjectID(&m_undoID));
    kv::ComPtr<IPersistUndo> engineUndo;
    m_printEngine->QueryInterface(IPersistUndo::iid, engineUndo.PutVoid());
    if (!(flags & UNDO_SAVE_IF_MODIFIED) || m_modified) {
        if (flags & UNDO_BEGIN_OBJECT)
            KV_TRY(buffer->BeginObject(m_undoID));
        common::ByteWriter out(buffer);
        out.U8(1);
        out.Guid(m_viewTypeManagerID);
        out.Guid(m_formViewTypeID);
        out.Guid(m_viewInstanceID);
        out.Guid(m_dataFormID);
        KV_TRY(out.Status());
        KV_TRY(buffer->WriteString(m_title.Get() ? m_title.Get() : u""));
        KV_TRY(buffer->WriteString(m_profile.c_str()));
        out.Guid(m_calPropID);
        out.Guid(m_startDatePropID);
        out.Guid(m_finishDatePropID);
        WriteViewValues(out);
        KV_TRY(out.Status());
        if (!engineUndo)
            return E_NOINTERFACE;
        int engineID = 0;
        KV_TRY(engineUndo->GetUndoID(buffer, &engineID));
        out.I32(engineID);
        KV_TRY(out.Status());
        m_modified = 0;
    }
    if (!engineUndo)
        return E_NOINTERFACE;
    return engineUndo->SaveUndo(buffer, flags);
}

HRESULT CCalFormView::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    if (!m_printEngine)
        return E_FAIL;
    kv::ComPtr<IPersistUndo> engineUndo;
    m_printEngine->QueryInterface(IPersistUndo::iid, engineUndo.PutVoid());
    bool restored = false;
    if ((flags & UNDO_LOAD_ALWAYS) || storage->HasObject(m_undoID) == S_OK) {
        kv::ComPtr<IUndoBuffer> record;
        if (SUCCEEDED(storage->OpenObject(m_undoID, &record)) && record) {
            restored = true;
            common::ByteReader in(record.Get());
            uint8_t version = 0;
            GUID managerID{}, typeID{}, instanceID{}, formID{};
            in.U8(version);
            in.Guid(managerID);
            in.Guid(typeID);
            in.Guid(instanceID);
            in.Guid(formID);
            KV_TRY(in.Status());
            // The record lends its texts only until its next read: copied at once.
            std::u16string title, profile;
            LPWSTR text = nullptr;
            KV_TRY(record->ReadString(&text));
            KV_TRY(common::Guarded([&] { title = text ? text : u""; return S_OK; }));
            KV_TRY(record->ReadString(&text));
            KV_TRY(common::Guarded([&] { profile = text ? text : u""; return S_OK; }));
            GUID calPropID{}, startPropID{}, finishPropID{};
            in.Guid(calPropID);
            in.Guid(startPropID);
            in.Guid(finishPropID);
            KV_TRY(in.Status());
            SCalViewValues values;
            KV_TRY(ReadViewValues(in, values));
            int32_t engineID = 0;
            in.I32(engineID);
            KV_TRY(in.Status());
            m_viewTypeManagerID = managerID;
            m_formViewTypeID = typeID;
            m_viewInstanceID = instanceID;
            m_dataFormID = formID;
            m_title = kv::Bstr(std::u16string_view(title));
            m_profile = std::move(profile);
            m_calPropID = calPropID;
            m_startDatePropID = startPropID;
            m_finishDatePropID = finishPropID;
            ApplyViewValues(values);
            if (!engineUndo)
                return E_NOINTERFACE;
            engineUndo->SetUndoID(engineID);
            KV_TRY(RebindForm());
            m_modified = 0;
        }
    }
    if (!engineUndo)
        return E_FAIL;
    KV_TRY(engineUndo->LoadUndo(storage, flags));
    // A step that did not touch the view holds no record of it: nothing to restore.
    if (restored) {
        if (m_jobDays)
            m_jobDays->Rebuild();
        if (m_window.m_hWnd)
            InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
    }
    return S_OK;
}

}  // namespace orvane
