// The network view's own state with the data form: the stream
// "FormNetViewData" of the form's storage and the view's undo record
// (FORMATS.md). Both carry the view header, the print engine's part, the
// view types, the placement of every job, the scroll position and the
// settings block.
#include "NetFormView.h"

#include "NetViewGuarded.h"
#include "NetViewState.h"
#include "types/NetViewTypeStreams.h"

#include "common/ByteIO.h"
#include "common/FormViewHeader.h"
#include "common/Guarded.h"

#include <algorithm>

namespace nodrel {

namespace {

// Saves and restores the network view's state in two forms, a named stream in the form's storage
// and a record in the undo buffer. Both go strictly in sequence, so each reader has to take the
// fields in the order its writer put them. The placement part is shared by both forms; the print
// engine's data and the settings block sit inside the stream, while in undo they are records of
// their own, which the view's record names by ID. Loading first matches the jobs to the model,
// then applies the stored cells, and sets zoom and scroll position last.
constexpr const char16_t* kNetViewStream = u"FormNetViewData";
// The view's version in front of its header: 2, and nothing older is read.
constexpr common::FormViewVersion kNetViewVersion{2, 2};
// A job record: its line ID and its placement.
constexpr ULONG kJobRecordBytes = 16 + 1 + 5 * 4;

// Writes one job record of 37 bytes: 16 for the ID, 1 for the flag and 20 for five integers.
// ReadPlacement takes the same order, and kJobRecordBytes has to follow any field added here.
template <class Writer>
void WritePlacement(Writer& out, const JobNode& node)
{
    out.Guid(node.lineID);
    out.U8(node.expanded ? 1 : 0);
    out.I32(node.column);
    out.I32(node.row);
    out.I32(node.relativeColumn);
    out.I32(node.relativeRow);
    out.I32(node.stackIndex);
}

// The placement as read, for a job that may be gone.
struct SJobPlacement {
    GUID id{};
    uint8_t expanded = 0;
    int32_t column = 0, row = 0, relativeColumn = 0, relativeRow = 0, stackIndex = 0;
};

// Stops at the first field that fails, so the caller must use the placement only when this returns
// true.
template <class Reader>
bool ReadPlacement(Reader& in, SJobPlacement& p)
{
    return in.Guid(p.id) && in.U8(p.expanded) && in.I32(p.column) && in.I32(p.row) && in.I32(p.relativeColumn) &&
           in.I32(p.relativeRow) && in.I32(p.stackIndex);
}

// A count of stored items: the stream checks it against the bytes it still
// holds, the undo record (our own) only refuses a negative one.
bool ReadItemCount(CNetStreamReader& in, int32_t& count, ULONG minItemBytes)
{
    return in.Count(count, minItemBytes);
}
// The size argument is unused here; it gives both overloads one signature, so that
// ReadPlacementPart compiles against either reader.
bool ReadItemCount(common::ByteReader& in, int32_t& count, ULONG)
{
    return in.I32(count) && count >= 0;
}

}  // namespace

// ---- the fields the stream and the undo record share ---------------------------------
//
// Both forms open with the view's version byte and the form view header
// (common/FormViewHeader.h) and carry the same placement part after the view
// types (the automatic flag, the job records, the three IDs and the scroll
// position); the writers and the readers below are the one list of those
// fields for both.

void CNetFormView::WritePlacementPart(common::ByteWriter& out) const
{
    out.U8(m_autoPlacement ? 1 : 0);
    WriteJobRecords(out);
    out.Guid(m_linkTypeID);
    out.Guid(m_objectTypeID);
    out.Guid(m_jobSetLineID);
    const POINT scroll = ScrollOffset();
    out.I32(scroll.x);
    out.I32(scroll.y);
}

// Reads what WritePlacementPart wrote, from the stream or from an undo record, and places the jobs
// on the way. The scroll position is only handed back, because the caller applies it after the
// zoom is known.
template <class Reader>
bool CNetFormView::ReadPlacementPart(Reader& in, POINT& scroll)
{
    uint8_t automatic = 1;
    if (!in.U8(automatic))
        return false;
    // Runs only once the flag has been read, so a failure there leaves selection and nodes alone.
    // Selections and node pointers are dropped before SyncJobs works on the jobs, so none of them
    // is carried over from the earlier state.
    ResetTransientState();
    SyncJobs();
    int32_t count = 0;
    if (!ReadItemCount(in, count, kJobRecordBytes))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        SJobPlacement p;
        if (!ReadPlacement(in, p))
            return false;
        // The braces must keep the order ApplyPlacement reads by index: column, row, relative
        // column, relative row, stack index.
        ApplyPlacement(p.id, p.expanded, {p.column, p.row, p.relativeColumn, p.relativeRow, p.stackIndex});
    }
    PlaceAfterLoad(automatic != 0);
    // The IDs go into locals first, so the view's three members change together or not at all.
    GUID linkTypeID{}, objectTypeID{}, jobSetLineID{};
    if (!in.Guid(linkTypeID) || !in.Guid(objectTypeID) || !in.Guid(jobSetLineID) || !in.I32(scroll.x) ||
        !in.I32(scroll.y))
        return false;
    m_linkTypeID = linkTypeID;
    m_objectTypeID = objectTypeID;
    m_jobSetLineID = jobSetLineID;
    return true;
}

// ---- what the stream and the undo record share --------------------------------------

void CNetFormView::ResetTransientState() noexcept
{
    CDiagramModel& model = m_state->model;
    m_state->cache.Forget();
    model.selectedJobs.clear();
    model.selectedLinks.clear();
    m_state->groups.ClearIndex();
    model.dragAnchor = model.linkStart = model.successorListNode = nullptr;
}

// Counts the vertices that WriteJobRecords will write. Both loops must use the same test, since a
// count that differs from the records would make the reader take the following IDs for jobs, or
// the other way round.
size_t CNetFormView::StoredJobCount() const noexcept
{
    const CDiagramModel& model = m_state->model;
    const DiagramGraph& g = model.Graph();
    size_t count = 0;
    for (auto [v, end] = boost::vertices(g); v != end; ++v)
        if (*v != model.Root() && g[*v].node)
            ++count;
    return count;
}

// The count goes in front of the records, so the graph is walked twice: once to count, once to
// write. The root and vertices without a node are left out of both walks.
void CNetFormView::WriteJobRecords(common::ByteWriter& out) const
{
    const CDiagramModel& model = m_state->model;
    const DiagramGraph& g = model.Graph();
    out.I32(int32_t(StoredJobCount()));
    for (auto [v, end] = boost::vertices(g); v != end; ++v)
        if (*v != model.Root() && g[*v].node)
            WritePlacement(out, *g[*v].node);
}

void CNetFormView::ApplyPlacement(const GUID& id, uint8_t expanded, const int32_t (&cells)[5]) noexcept
{
    JobNode* node = m_state->model.FindNode(id);
    if (!node)
        return;  // a job deleted since: its record is dropped
    node->expanded = expanded != 0;
    node->column = cells[0];
    node->row = cells[1];
    node->relativeColumn = cells[2];
    node->relativeRow = cells[3];
    node->stackIndex = cells[4];
    // Marks the job as having a position from storage. Jobs without a record in the data never get
    // here and keep the flag SyncJobs left them with.
    node->placed = true;
}

// Finishes a load once all the records are applied. The placement mode is set on the view and the
// groups first, then hierarchy and links are brought up to date, and only then are jobs placed:
// automatic mode runs AutoPlace, manual mode refreshes the groups from the cells just read. The
// scroll sizes come last because they follow from the placement.
void CNetFormView::PlaceAfterLoad(bool automatic)
{
    m_autoPlacement = automatic;
    m_state->groups.SetManual(!automatic);
    m_state->model.UpdateHierarchy();
    SyncLinks();
    if (automatic)
        AutoPlace();
    else
        m_state->groups.RefreshManual();
    ++m_routeGeneration;
    UpdateScrollSizes();
}

// ---- IPersistStorage -------------------------------------------------------------------

HRESULT CNetFormView::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    if (!m_printEngine)
        return E_FAIL;
    return NetViewGuarded([&] {
        kv::ComPtr<IStream> stream;
        const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (SUCCEEDED(storage->OpenStream(kNetViewStream, nullptr, mode, 0, &stream)) && stream) {
            // An existing stream is emptied before writing; otherwise a state shorter than the
            // last one would leave old bytes behind its end.
            ULARGE_INTEGER zero{};
            if (FAILED(stream->SetSize(zero)))
                return E_FAIL;
        } else if (FAILED(storage->CreateStream(kNetViewStream, mode | STGM_CREATE, 0, 0, &stream)) || !stream) {
            return E_FAIL;
        }
        // The writer, the print engine and the settings write to this one stream in turn, each
        // going on where the last stopped. Their order is the file format, and Load repeats it.
        common::ByteWriter out(stream.Get());
        if (FAILED(common::WriteFormViewHeader(out, Header(), kNetViewVersion)) ||
            FAILED(m_printEngine->SaveSettings(stream.Get())))
            return E_FAIL;

        out.I32(int32_t(m_objectTypes.size()));
        for (const ObjectViewPtr& type : m_objectTypes) {
            // A null entry can't be skipped, because the count already written includes it.
            if (!type)
                return E_INVALIDARG;
            WriteObjectViewType(out, *type);
        }
        out.I32(int32_t(m_linkTypes.size()));
        for (const LinkViewPtr& type : m_linkTypes) {
            if (!type)
                return E_INVALIDARG;
            WriteLinkViewType(out, *type);
        }
        if (FAILED(out.Status()))
            return E_FAIL;
        WritePlacementPart(out);
        if (FAILED(out.Status()) || FAILED(m_settings.Write(stream.Get())))
            return E_FAIL;
        // With a transacted storage the new stream is kept only after this commit, so it comes
        // after the last successful write.
        return SUCCEEDED(storage->Commit(STGC_DEFAULT)) ? S_OK : E_FAIL;
    }, E_FAIL);
}

HRESULT CNetFormView::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    if (!m_printEngine)
        return E_FAIL;
    return NetViewGuarded([&] {
        kv::ComPtr<IStream> stream;
        if (FAILED(storage->OpenStream(kNetViewStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)) ||
            !stream)
            return E_FAIL;
        common::FormViewHeader header;
        common::ByteReader headerIn(stream.Get());
        if (FAILED(common::ReadFormViewHeader(headerIn, header, kNetViewVersion)))
            return E_FAIL;
        TakeHeader(std::move(header));
        CNetStreamReader in(stream.Get());
        if (FAILED(m_printEngine->LoadSettings(stream.Get())))
            return E_FAIL;

        // The stored types are read past; the view keeps the ones Init gave
        // it and takes stored ones only into an empty list.
        int32_t count = 0;
        // The types have to be parsed even when they are then discarded: the placement part starts
        // right after them, and nothing stored tells where that is.
        if (!in.Count(count, kMinObjectViewBytes))
            return E_FAIL;
        std::vector<ObjectViewPtr> objects;
        for (int32_t i = 0; i < count; ++i) {
            auto type = std::make_shared<CObjectNetViewTypeData>();
            if (FAILED(ReadObjectViewType(in, *type)))
                return E_FAIL;
            objects.push_back(std::move(type));
        }
        if (!in.Count(count, kMinLinkViewBytes))
            return E_FAIL;
        std::vector<LinkViewPtr> links;
        for (int32_t i = 0; i < count; ++i) {
            auto type = std::make_shared<CLinkNetViewTypeData>();
            if (FAILED(ReadLinkViewType(in, *type)))
                return E_FAIL;
            links.push_back(std::move(type));
        }
        if (m_objectTypes.empty())
            m_objectTypes = std::move(objects);
        if (m_linkTypes.empty())
            m_linkTypes = std::move(links);

        POINT scroll{};
        if (!ReadPlacementPart(in, scroll))
            return E_FAIL;
        if (FAILED(m_settings.Read(stream.Get())))
            return E_FAIL;
        // The zoom is in the settings block at the very end of the stream, so the scroll position
        // read before it waits until the zoom is set. Negative offsets become 0: a stored (-5, 40)
        // scrolls to (0, 40).
        SetZoom(m_settings.zoom);
        m_window.SetScrollOffset(std::max(0, int(scroll.x)), std::max(0, int(scroll.y)), false);
        RepaintAll();
        return S_OK;
    }, E_FAIL);
}

// ---- IPersistUndo ----------------------------------------------------------------------

HRESULT CNetFormView::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    if (!buffer)
        return E_POINTER;
    return NetViewGuarded([&] {
        // Stays 1 if a step before the view's own record is complete fails; it is cleared further
        // down, ahead of the engine's and the settings' records.
        m_modified = 1;
        if (m_undoID == 0) {
            int fresh = 0;
            if (HRESULT hr = buffer->NewObjectID(&fresh); FAILED(hr))
                return hr;
            m_undoID = fresh;
        }
        if (flags & UNDO_BEGIN_OBJECT) {
            if (HRESULT hr = buffer->BeginObject(m_undoID); FAILED(hr))
                return hr;
        }
        kv::ComPtr<IPersistUndo> engineUndo;
        if (!m_printEngine || FAILED(m_printEngine->QueryInterface(IPersistUndo::iid, engineUndo.PutVoid())) ||
            !engineUndo)
            return E_NOINTERFACE;
        // Unlike the stream, the undo record has no print engine data between the header and the
        // types.
        KV_TRY(common::WriteFormViewHeader(buffer, Header(), kNetViewVersion));
        common::ByteWriter out(buffer);
        out.I32(int32_t(m_objectTypes.size()));
        KV_TRY(out.Status());
        for (const ObjectViewPtr& type : m_objectTypes)
            KV_TRY(type ? type->SaveUndo(buffer) : E_INVALIDARG);
        out.I32(int32_t(m_linkTypes.size()));
        KV_TRY(out.Status());
        for (const LinkViewPtr& type : m_linkTypes)
            KV_TRY(type ? type->SaveUndo(buffer) : E_INVALIDARG);
        WritePlacementPart(out);
        int engineID = 0;
        engineUndo->GetUndoID(buffer, &engineID);
        out.I32(engineID);
        // The settings' ID has to exist before their record does, because the view's record stores
        // it. The settings' SaveUndo later finds it non-zero and uses the same one.
        if (m_settings.undoID == 0) {
            int fresh = 0;
            KV_TRY(buffer->NewObjectID(&fresh));
            m_settings.undoID = fresh;
        }
        out.I32(m_settings.undoID);
        KV_TRY(out.Status());
        m_modified = 0;
        // These start records of their own in the same buffer, so they come after the last field
        // of the view's record. The flags are passed on, so unmodified settings may write nothing.
        if (FAILED(engineUndo->SaveUndo(buffer, flags)) || FAILED(m_settings.SaveUndo(buffer, flags)))
            return E_FAIL;
        return S_OK;
    }, E_FAIL);
}

HRESULT CNetFormView::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    return NetViewGuarded([&] {
        // Negative values mean that no position was read. If the view has no record in this
        // storage, they stay and the present scroll position is kept.
        POINT scroll{-1, -1};
        if ((flags & UNDO_LOAD_ALWAYS) || storage->HasObject(m_undoID) == S_OK) {
            kv::ComPtr<IUndoBuffer> buffer;
            if (FAILED(storage->OpenObject(m_undoID, &buffer)) || !buffer)
                return E_FAIL;
            common::FormViewHeader header;
            if (FAILED(common::ReadFormViewHeader(buffer.Get(), header, kNetViewVersion)))
                return E_FAIL;
            TakeHeader(std::move(header));
            common::ByteReader in(buffer.Get());

            int32_t count = 0;
            if (!ReadItemCount(in, count, kMinObjectViewBytes))
                return E_FAIL;
            // Undo replaces the view's types with the recorded ones, whereas Load keeps those
            // already present.
            m_objectTypes.clear();
            for (int32_t i = 0; i < count; ++i) {
                auto type = std::make_shared<CObjectNetViewTypeData>();
                KV_TRY(type->LoadUndo(buffer.Get()));
                m_objectTypes.push_back(std::move(type));
            }
            if (!ReadItemCount(in, count, kMinLinkViewBytes))
                return E_FAIL;
            m_linkTypes.clear();
            for (int32_t i = 0; i < count; ++i) {
                auto type = std::make_shared<CLinkNetViewTypeData>();
                KV_TRY(type->LoadUndo(buffer.Get()));
                m_linkTypes.push_back(std::move(type));
            }
            int32_t engineID = 0, settingsID = 0;
            if (!ReadPlacementPart(in, scroll) || !in.I32(engineID) || !in.I32(settingsID))
                return FAILED(in.Status()) ? in.Status() : E_FAIL;
            kv::ComPtr<IPersistUndo> engineUndo;
            if (!m_printEngine || FAILED(m_printEngine->QueryInterface(IPersistUndo::iid, engineUndo.PutVoid())) ||
                !engineUndo)
                return E_NOINTERFACE;
            // Both IDs must be set before the LoadUndo calls below, which look for the engine's
            // and the settings' records; the settings use theirs directly as the key.
            engineUndo->SetUndoID(engineID);
            m_settings.undoID = settingsID;
            m_modified = 0;
        }
        // Runs even when the view had no record, since the engine or the settings may have changed
        // on their own and have one.
        kv::ComPtr<IPersistUndo> engineUndo;
        if (!m_printEngine || FAILED(m_printEngine->QueryInterface(IPersistUndo::iid, engineUndo.PutVoid())) ||
            !engineUndo || FAILED(engineUndo->LoadUndo(storage, flags)))
            return E_FAIL;
        if (FAILED(m_settings.LoadUndo(storage, flags)))
            return E_FAIL;
        SetZoom(m_settings.zoom);
        UpdateScrollSizes();
        if (scroll.x >= 0 && scroll.y >= 0)
            m_window.SetScrollOffset(scroll.x, scroll.y, false);
        RepaintAll();
        return S_OK;
    }, E_FAIL);
}

}  // namespace nodrel
