// The calendar view's stored settings: the stream "FormViewData" in the
// form's storage (FORMATS.md). The print engine writes its own block in the
// middle of the stream, so a view without an engine can neither write nor
// read it.
#include "CalFormView.h"

#include "common/ByteIO.h"
#include "common/FormViewHeader.h"
#include "common/Guarded.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

// Save and Load both open the stream by this name, so changing it cuts the view off from forms
// already stored.
constexpr const char16_t* kCalViewStream = u"FormViewData";
// The stream's version in front of its header: 1, any value read. The undo
// record has none.
constexpr common::FormViewVersion kCalViewVersion{1, 0};

}  // namespace

// Writes the header, the three property IDs, the engine's block and the view values, in this
// order. Load reads by position, so both methods must change together.
HRESULT CCalFormView::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    if (!m_printEngine)
        return E_FAIL;
    kv::ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name left by an earlier save.
    KV_TRY(storage->CreateStream(kCalViewStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));

    common::ByteWriter out(stream.Get());
    KV_TRY(common::Guarded([&] { return common::WriteFormViewHeader(out, Header(), kCalViewVersion); }));
    out.Guid(m_calPropID);
    out.Guid(m_startDatePropID);
    out.Guid(m_finishDatePropID);
    // The writer and the engine share one stream, so the writer's status is checked before the
    // engine appends its block.
    KV_TRY(out.Status());
    KV_TRY(m_printEngine->SaveSettings(stream.Get()));

    WriteViewValues(out);
    return out.Status();
}

// Reads the stream in the order Save wrote it, then looks up the form again, since the property
// IDs may have changed.
HRESULT CCalFormView::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    if (!m_printEngine)
        return E_FAIL;
    kv::ComPtr<IStream> stream;
    KV_TRY(storage->OpenStream(kCalViewStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));

    common::ByteReader in(stream.Get());
    common::FormViewHeader header;
    KV_TRY(common::ReadFormViewHeader(in, header, kCalViewVersion));
    TakeHeader(std::move(header));

    GUID calPropID{}, startPropID{}, finishPropID{};
    // Each ID is read into a local first, so a failed read leaves the member as it was; the status
    // check below then ends the load.
    if (in.Guid(calPropID))
        m_calPropID = calPropID;
    if (in.Guid(startPropID))
        m_startDatePropID = startPropID;
    if (in.Guid(finishPropID))
        m_finishDatePropID = finishPropID;
    KV_TRY(in.Status());
    KV_TRY(m_printEngine->LoadSettings(stream.Get()));

    // The values are read and range-checked as a whole before any of them reaches the view.
    SCalViewValues values;
    KV_TRY(ReadViewValues(in, values));
    ApplyViewValues(values);
    return RebindForm();
}

// Reads exactly what WriteViewValues writes, for both the stream and the undo record. A new field
// has to go into the same place in both methods.
HRESULT CCalFormView::ReadViewValues(common::ByteReader& in, SCalViewValues& values) noexcept
{
    in.I32(values.scroll.x);
    in.I32(values.scroll.y);
    for (COLORREF& color : values.colors) {
        uint32_t value = 0;
        in.U32(value);
        color = value;
    }
    // The font is stored as the raw bytes of its structure, so the structure's size and field
    // order are part of the format.
    in.Raw(&values.font, sizeof values.font);
    in.I32(values.layout);
    in.I32(values.year);
    in.I32(values.headerMode);
    KV_TRY(in.Status());
    // A height of 0 would give months of no size; plan dates keep the year in 16 bits.
    if (values.layout < 0 || values.layout > 3 || values.font.lfHeight < 1 || values.font.lfHeight > 72 ||
        values.year < 1 || values.year > 9999)
        return E_FAIL;
    // The raw bytes may hold a face name without an end; the forced terminator keeps string reads
    // inside the array.
    values.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return S_OK;
}

// Takes over values that ReadViewValues has accepted. SetLayout and SetHeaderMode raise m_modified
// when a value differs, which is why LoadUndo clears the flag afterwards. The content size is left
// to RebindForm, which both loading paths call next.
void CCalFormView::ApplyViewValues(const SCalViewValues& values) noexcept
{
    m_window.SetScrollOffset(values.scroll.x, values.scroll.y);
    m_colors = values.colors;
    m_font = values.font;
    SetLayout(values.layout);
    m_year = values.year;
    SetHeaderMode(values.headerMode);
}

// Shared by Save and SaveUndo. It leaves the status to the caller, who must check it after the
// call.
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

// Drops the calendar and form held so far, finds the data form again and builds the day index for
// it. The content size comes last, because it depends on the layout, font and header mode just
// applied.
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
    // The ID is requested once and kept for the view's lifetime in m_undoID, where 0 means none
    // yet; LoadUndo finds the view's record by it.
    if (m_undoID == 0)
        KV_TRY(buffer->NewObjectID(&m_undoID));
    kv::ComPtr<IPersistUndo> engineUndo;
    m_printEngine->QueryInterface(IPersistUndo::iid, engineUndo.PutVoid());
    // Without UNDO_SAVE_IF_MODIFIED the record is written in any case; with it, only if the view
    // has changed since the flag was last cleared.
    if (!(flags & UNDO_SAVE_IF_MODIFIED) || m_modified) {
        if (flags & UNDO_BEGIN_OBJECT)
            KV_TRY(buffer->BeginObject(m_undoID));
        KV_TRY(common::Guarded([&] { return common::WriteFormViewHeader(buffer, Header()); }));
        common::ByteWriter out(buffer);
        out.Guid(m_calPropID);
        out.Guid(m_startDatePropID);
        out.Guid(m_finishDatePropID);
        WriteViewValues(out);
        KV_TRY(out.Status());
        if (!engineUndo)
            return E_NOINTERFACE;
        // The engine's own undo ID closes the view's record, so that LoadUndo can hand it back to
        // the engine.
        int engineID = 0;
        KV_TRY(engineUndo->GetUndoID(buffer, &engineID));
        out.I32(engineID);
        KV_TRY(out.Status());
        // Cleared only once the record is complete: after a failure the view still counts as
        // modified and the next step writes it again.
        m_modified = 0;
    }
    if (!engineUndo)
        return E_NOINTERFACE;
    // The engine is called even when the view wrote nothing, since its settings can change on
    // their own.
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
    // UNDO_LOAD_ALWAYS skips the question whether this step has a record of the view.
    if ((flags & UNDO_LOAD_ALWAYS) || storage->HasObject(m_undoID) == S_OK) {
        kv::ComPtr<IUndoBuffer> record;
        if (SUCCEEDED(storage->OpenObject(m_undoID, &record)) && record) {
            restored = true;
            common::FormViewHeader header;
            KV_TRY(common::ReadFormViewHeader(record.Get(), header));
            common::ByteReader in(record.Get());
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
            // The whole record has been read and checked by now, so a short or invalid one leaves
            // the view's header, IDs and values untouched.
            TakeHeader(std::move(header));
            m_calPropID = calPropID;
            m_startDatePropID = startPropID;
            m_finishDatePropID = finishPropID;
            ApplyViewValues(values);
            if (!engineUndo)
                return E_NOINTERFACE;
            // The engine must have its ID back before its own LoadUndo runs below.
            engineUndo->SetUndoID(engineID);
            KV_TRY(RebindForm());
            // Has to follow ApplyViewValues, whose setters may have raised the flag; a restored
            // state counts as unmodified.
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
