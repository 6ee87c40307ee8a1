// The job line's undo record: its typed members, then its sub-lines by class
// and undo ID. The record also carries the values that the setters change
// beyond the stream's common fields (minute text, calendar settings text,
// performed finish date, filter flag, description, the delay's text), the
// idle periods and the outer-job link, so that an undo brings back whatever
// an edit changed. The fields are listed in JobLineFields.h.
#include "JobLineFields.h"

#include <kvcom/module.h>

namespace brask {

namespace {

// Most sub-lines an undo record may name.
constexpr int32_t kMaxUndoSubLines = 0x1000000;

}  // namespace

HRESULT CJobLine::GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept
{
    return m_Undo.GetID(pBuffer, piID);
}

HRESULT CJobLine::SetUndoID(int iID) noexcept
{
    return m_Undo.SetID(iID);
}

HRESULT CJobLine::WriteUndoRecord(IUndoBuffer* pBuffer) noexcept
{
    CUndoFieldWriter w(pBuffer);
    uint8_t v = kJobLineRecordVersion;
    KV_TRY(TransferLeadingFields(w, v));
    KV_TRY(TransferTrailingFields(w, v));
    KV_TRY(w.Buffer().I32(int32_t(m_SubLines.size())));
    for (SSubLine& s : m_SubLines) {
        CLSID clsid{};
        int id = 0;
        if (const kv::ComPtr<IPersistUndo> undo = s.Undo()) {
            KV_TRY(undo->GetClassID(&clsid));
            KV_TRY(undo->GetUndoID(pBuffer, &id));
        } else {
            KV_TRY(s.line->GetClassID(&clsid));
        }
        KV_TRY(w.Buffer().Guid(clsid));
        KV_TRY(w.Buffer().I32(id));
    }
    return S_OK;
}

HRESULT CJobLine::SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept
{
    if (!pBuffer)
        return E_POINTER;
    KV_TRY(m_Undo.Save(pBuffer, iFlags, [&](IUndoBuffer* record) { return WriteUndoRecord(record); }));
    for (SSubLine& s : m_SubLines)
        if (const kv::ComPtr<IPersistUndo> undo = s.Undo())
            KV_TRY(undo->SaveUndo(pBuffer, iFlags));
    return S_OK;
}

HRESULT CJobLine::ReadUndoRecord(IUndoBuffer* buffer) noexcept
{
    SRefreshCellsOnExit refresh{this};
    CUndoFieldReader r(buffer);
    uint8_t v = 0;
    KV_TRY(TransferLeadingFields(r, v));
    KV_TRY(TransferTrailingFields(r, v));

    // Sub-lines in the record's order: the ones still here are reused,
    // the missing ones recreated from their class. The list changes only
    // once the whole record is read: a damaged record loses no sub-line.
    int32_t count = 0;
    KV_TRY(r.Buffer().Count(count, kMaxUndoSubLines));
    std::vector<SSubLine> rebuilt;
    std::vector<bool> reused(m_SubLines.size());
    for (int32_t i = 0; i < count; ++i) {
        CLSID clsid{};
        int undoID = 0;
        KV_TRY(r.Buffer().Guid(clsid));
        KV_TRY(r.Buffer().I32(undoID));
        size_t found = m_SubLines.size();
        for (size_t k = 0; k < m_SubLines.size() && found == m_SubLines.size(); ++k) {
            int existing = 0;
            const kv::ComPtr<IPersistUndo> undo = m_SubLines[k].Undo();
            if (!reused[k] && undo && SUCCEEDED(undo->GetUndoID(nullptr, &existing)) &&
                existing == undoID)
                found = k;
        }
        if (found < m_SubLines.size()) {
            reused[found] = true;
            SSubLine entry = m_SubLines[found];
            entry.iRestoreMark = 0;
            rebuilt.push_back(std::move(entry));
            continue;
        }
        SSubLine entry;
        KV_TRY(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILine, entry.line.PutVoid()));
        if (const kv::ComPtr<IPersistUndo> undo = entry.Undo())
            undo->SetUndoID(undoID);
        entry.iRestoreMark = UNDO_LOAD_ALWAYS;
        rebuilt.push_back(std::move(entry));
    }
    for (SSubLine& s : rebuilt)
        if (s.iRestoreMark)
            ostrel::CSubLineList::SiteSubLine(SubLineOwner(), s.line);
    std::vector<SSubLine> old = m_SubLines.Replace(std::move(rebuilt));
    for (size_t k = 0; k < old.size(); ++k)
        if (!reused[k])
            old[k].line->SetSite(nullptr, 0);
    m_Undo.modified = false;
    return S_OK;
}

HRESULT CJobLine::LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept
{
    KV_TRY(m_Undo.Load(pStorage, iFlags, [&](IUndoBuffer* record) { return ReadUndoRecord(record); }));
    for (SSubLine& s : m_SubLines) {
        const int mark = s.iRestoreMark;
        s.iRestoreMark = 0;
        if (const kv::ComPtr<IPersistUndo> undo = s.Undo())
            KV_TRY(undo->LoadUndo(pStorage, iFlags | mark));
    }
    return S_OK;
}

}  // namespace brask
