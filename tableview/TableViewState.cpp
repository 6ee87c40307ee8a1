// The table view's state kept with the plan: the streams "FormViewData",
// "FontCache" and "MasterViewsData" and the storage "MasterViews" of the
// storage the host hands the view (FORMATS.md), and the view's undo record
// with its children's. Stored state comes from plan files: every count and
// length is checked before anything is sized from it.
#include "TableViewObject.h"

#include "ModelUndo.h"
#include "ModelUndoLists.h"
#include "common/ByteIO.h"
#include "common/FormViewHeader.h"
#include "common/Guarded.h"
#include "common/StreamLength.h"
#include "common/UndoSlot.h"

#include <kvcom/guid.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tavrin {

namespace {

// Saves and restores the table view in two forms: as streams and sub-storages of a plan's storage,
// and as a record in the undo buffer. Save and Load are mirror images, and so are SaveUndo and
// LoadUndo: fields carry no tags, so both sides of a pair must handle the same fields in the same
// order. The header and display-setting helpers serve both forms. Loading applies the values
// first, then lays out the lines, updates the extents and sets the scroll offset last.
constexpr uint8_t kStateVersion = 1;
// Structured storage wants child streams and storages opened with exclusive sharing. STGM_CREATE
// replaces an element of the same name, so a save leaves nothing behind from the master views of
// an earlier one.
constexpr DWORD kStateCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kStateReadStream = STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr DWORD kStateReadStorage = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr const char16_t* kFormViewDataStream = u"FormViewData";
constexpr const char16_t* kFontCacheStream = u"FontCache";
constexpr const char16_t* kMasterViewsDataStream = u"MasterViewsData";
constexpr const char16_t* kMasterViewsStorage = u"MasterViews";
// "MasterViewsData": a storage name of 20 UTF-16 characters, then the ID.
constexpr size_t kMasterViewNameChars = 20;
// 20 characters of 2 bytes and a 4-byte ID make 44 bytes. Load multiplies the stored count by this
// to see whether the stream can hold that many entries.
constexpr size_t kMasterViewEntryBytes = kMasterViewNameChars * 2 + 4;
constexpr std::u16string_view kMasterViewNamePrefix = u"MasterView";
// Counted strings: as long as a header's title at most; longer is damage.
constexpr uint32_t kMaxCountedStringBytes = common::kMaxFormViewTextBytes;
// Stands in for a stored zoom of zero or less.
constexpr int kDefaultZoom = 100;

// ---- counted strings ------------------------------------------------------------

HRESULT WriteCountedString(IStream* stream, const char16_t* text) noexcept
{
    // The count is in bytes and includes the terminator: "abc" is written as 8, then 8 bytes. An
    // empty string is written as 2 and its terminator, which keeps it apart from a null string,
    // written as a bare 0.
    common::ByteWriter out(stream);
    if (!text) {
        out.U32(0);
        return out.Status();
    }
    const size_t length = std::char_traits<char16_t>::length(text);
    // The writer keeps to the reader's limit, so a string that ReadCountedString would refuse is
    // never written. Nothing has reached the stream at this point.
    if ((length + 1) * 2 > kMaxCountedStringBytes)
        return E_FAIL;
    out.U32(uint32_t((length + 1) * 2));
    out.Raw(text, (length + 1) * 2);
    return out.Status();
}

// A null string for b = 0. b = 1, an odd b, b above 1 MiB and b beyond what
// the stream holds are E_FAIL; after a failure the stream is moved back by
// the four bytes of the count.
HRESULT ReadCountedString(IStream* stream, bool& isNull, std::u16string& text) noexcept
{
    uint32_t bytes = 0;
    KV_TRY(common::ReadValue(stream, bytes));
    HRESULT hr = S_OK;
    // Filled apart from the caller's string, so that isNull and text change only when the whole
    // read has succeeded.
    std::u16string read;
    // These checks come before the resize, so a damaged count cannot ask for a huge block. If the
    // stream cannot tell how much is left, the size limit still holds and ReadExact has to find
    // the shortage.
    if (bytes == 1 || bytes % 2 || bytes > kMaxCountedStringBytes)
        hr = E_FAIL;
    else if (const auto left = common::BytesLeft(stream); left && *left < bytes)
        hr = E_FAIL;
    else
        hr = common::Guarded([&]() -> HRESULT {
            read.resize(bytes / 2);
            return bytes ? common::ReadExact(stream, read.data(), bytes) : S_OK;
        });
    if (FAILED(hr)) {
        LARGE_INTEGER back{};
        back.QuadPart = -4;
        stream->Seek(back, STREAM_SEEK_CUR, nullptr);
        return hr;
    }
    isNull = bytes == 0;
    // The stored terminator was read as an ordinary character: 8 bytes give 4 characters, cut here
    // to the 3 of "abc". Text after an embedded zero is dropped too.
    read.resize(std::u16string_view(read.c_str()).size());  // up to the terminator
    text = std::move(read);
    return S_OK;
}

// ---- "MasterViewsData" entries ----------------------------------------------------

std::u16string MasterViewStorageName(size_t position)
{
    // Position 1 gives "MasterView1". The prefix takes 10 of the 20 characters, so a number of up
    // to nine digits still leaves room for the terminator that the reader insists on.
    std::u16string name(kMasterViewNamePrefix);
    for (char c : std::to_string(position))
        name += char16_t(c);
    return name;
}

// The names the view writes: zero-terminated within the 20 characters,
// "MasterView" and a number. Anything else from a file names no storage.
bool IsMasterViewStorageName(const char16_t (&name)[kMasterViewNameChars])
{
    // The name goes to OpenStorage as a plain zero-terminated string, so a terminator has to lie
    // inside the array. Without one the call would read past its end.
    const char16_t* end = std::find(name, name + kMasterViewNameChars, u'\0');
    if (end == name + kMasterViewNameChars)
        return false;
    const std::u16string_view text(name, size_t(end - name));
    // The size test also refuses the bare prefix: "MasterView" fails, "MasterView7" goes on to the
    // digit check.
    if (text.size() <= kMasterViewNamePrefix.size() || text.substr(0, kMasterViewNamePrefix.size()) != kMasterViewNamePrefix)
        return false;
    return std::all_of(text.begin() + kMasterViewNamePrefix.size(), text.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ---- the identity of the view ------------------------------------------------------

HRESULT CTableFormViewObject::WriteFormViewBase(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // The method is noexcept, so an exception raised while the header is gathered or written must
    // become an HRESULT here.
    return common::Guarded([&]() -> HRESULT {
        common::ByteWriter out(stream);
        return common::WriteFormViewHeader(out, Header());
    });
}

HRESULT CTableFormViewObject::ReadFormViewBase(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteReader in(stream);
    // Read into a local first. A failed read returns before TakeHeader, and the view keeps the
    // identity it had.
    common::FormViewHeader header;
    KV_TRY(common::ReadFormViewHeader(in, header));
    TakeHeader(std::move(header));
    return S_OK;
}

// Zoom, fit to paper, line width and level marks, in that order, with the two flags as one byte
// each. Save and SaveUndo both use this layout, so a change here alters the stored stream and the
// undo record together, and ReadDisplaySettings must follow.
void CTableFormViewObject::WriteDisplaySettings(common::ByteWriter& out) const noexcept
{
    out.I32(Model().GetZoom());
    out.U8(Model().GetFitToPaper() ? 1 : 0);
    out.I32(Model().GetLineWidth());
    out.U8(Model().GetLevelMarks() ? 1 : 0);
}

// Each setting is applied only if its own read succeeds; one that cannot be read keeps its present
// value. No result is returned, so a caller learns of a short stream from the next read it checks
// itself, such as the master view count in Load.
void CTableFormViewObject::ReadDisplaySettings(common::ByteReader& in) noexcept
{
    int32_t zoom = 0, lineWidth = 0;
    uint8_t fit = 0, marks = 0;
    if (in.I32(zoom))
        Model().SetZoom(zoom > 0 ? zoom : kDefaultZoom);  // the layout divides by it
    if (in.U8(fit))
        Model().SetFitToPaper(fit != 0);
    if (in.I32(lineWidth))
        Model().SetLineWidth(lineWidth);
    if (in.U8(marks))
        Model().SetLevelMarks(marks != 0);
}

// Writes the same header fields as WriteFormViewBase, but into an undo buffer.
HRESULT CTableFormViewObject::SaveFormViewBaseUndo(IUndoBuffer* buffer) noexcept
{
    return common::Guarded([&] { return common::WriteFormViewHeader(buffer, Header()); });
}

HRESULT CTableFormViewObject::LoadFormViewBaseUndo(IUndoBuffer* buffer) noexcept
{
    // As with the stream form, the view takes the header only after all of it has been read.
    common::FormViewHeader header;
    KV_TRY(common::ReadFormViewHeader(buffer, header));
    TakeHeader(std::move(header));
    return S_OK;
}

void CTableFormViewObject::SetScrollOffset(int x, int y) noexcept { m_window.SetScrollOffset(x, y, true); }

// ---- the stored state ----------------------------------------------------------------

HRESULT CTableFormViewObject::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    // Asked for before any stream is created, so a view without a print engine fails with the
    // storage still untouched.
    IPrintEngine* engine = m_source.PrintEngine();
    if (!engine)
        return E_NOINTERFACE;
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IStream> data;
        KV_TRY(storage->CreateStream(kFormViewDataStream, kStateCreate, 0, 0, &data));
        common::ByteWriter out(data.Get());
        out.U8(kStateVersion);
        // The writer and the direct Save calls take turns on one stream. The writer's status is
        // checked before another object appends, so nothing is written after a gap.
        KV_TRY(out.Status());
        KV_TRY(WriteFormViewBase(data.Get()));
        KV_TRY(WriteCountedString(data.Get(), m_typeName.c_str()));
        // Sixteen zero bytes hold a fixed place between the type name and the selection. Load
        // steps over them, so their number must stay the same on both sides.
        const uint8_t reserved[16] = {};
        out.Raw(reserved, sizeof reserved);
        KV_TRY(m_source.Selection().Save(data.Get()));
        out.I32(CellEditor().GetKind());
        KV_TRY(out.Status());
        KV_TRY(engine->SaveSettings(data.Get()));
        WriteDisplaySettings(out);
        // Load takes from this count how many entries to read from "MasterViewsData", so it has to
        // agree with the number of entries the loop below writes.
        out.I32(Model().GetMasterViewCount());
        KV_TRY(out.Status());

        kv::ComPtr<IStream> fonts;
        KV_TRY(storage->CreateStream(kFontCacheStream, kStateCreate, 0, 0, &fonts));
        KV_TRY(Model().FontCache().Save(fonts.Get()));

        kv::ComPtr<IStream> names;
        kv::ComPtr<IStorage> masters;
        KV_TRY(storage->CreateStream(kMasterViewsDataStream, kStateCreate, 0, 0, &names));
        KV_TRY(storage->CreateStorage(kMasterViewsStorage, kStateCreate, 0, 0, &masters));
        common::ByteWriter entries(names.Get());
        // A master view that cannot be stored does not stop the others; the
        // first such failure is the answer.
        HRESULT firstLost = S_OK;
        size_t position = 0;
        // The entry is written before its storage is tried. A master view that fails to save
        // therefore still has its entry, the count stays right, and Load passes over the one it
        // cannot open.
        for (const auto& masterView : Model().MasterViews()) {
            const std::u16string name = MasterViewStorageName(++position);
            char16_t padded[kMasterViewNameChars] = {};
            std::copy(name.begin(), name.end(), padded);
            entries.Raw(padded, sizeof padded);
            entries.I32(masterView->masterViewId);
            // Unlike a lost sub-storage, a failed entry ends the save: the entries have a fixed
            // size and are found by position alone.
            KV_TRY(entries.Status());
            kv::ComPtr<IStorage> sub;
            HRESULT hr = masters->CreateStorage(name.c_str(), kStateCreate, 0, 0, &sub);
            if (SUCCEEDED(hr))
                hr = masterView->Save(sub.Get());
            if (SUCCEEDED(hr))
                hr = sub->Commit(STGC_DEFAULT);
            if (FAILED(hr) && SUCCEEDED(firstLost))
                firstLost = hr;
        }
        // Commits run from the inside out, each sub-storage before the storage that holds it. The
        // storage passed in is not committed here; that is left to the caller.
        KV_TRY(masters->Commit(STGC_DEFAULT));
        // The scroll offset closes "FormViewData", after the master view count. Load reads it
        // there too, once the layout is done.
        const POINT scroll = ScrollOffset();
        out.I32(scroll.x);
        out.I32(scroll.y);
        KV_TRY(out.Status());
        m_modified = 0;
        return firstLost;
    });
}

HRESULT CTableFormViewObject::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    IPrintEngine* engine = m_source.PrintEngine();
    if (!engine)
        return E_NOINTERFACE;
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IStream> data;
        KV_TRY(storage->OpenStream(kFormViewDataStream, nullptr, kStateReadStream, 0, &data));
        // The reader shares the stream's position with the objects that load straight from the
        // stream, so each must consume exactly what its counterpart in Save wrote.
        common::ByteReader in(data.Get());
        uint8_t version = 0;
        if (!in.U8(version))
            return in.Status();
        KV_TRY(ReadFormViewBase(data.Get()));
        bool isNull = false;
        std::u16string typeName;
        KV_TRY(ReadCountedString(data.Get(), isNull, typeName));
        // The null mark is not used here: a null type name and an empty one both end as an empty
        // string.
        m_typeName = std::move(typeName);
        uint8_t reserved[16];
        in.Raw(reserved, sizeof reserved);
        KV_TRY(m_source.Selection().Load(data.Get()));
        int32_t editorKind = 0;
        if (!in.I32(editorKind))
            return in.Status();
        CellEditor().SetKind(editorKind);
        KV_TRY(engine->LoadSettings(data.Get()));
        ReadDisplaySettings(in);
        int32_t count = 0;
        if (!in.I32(count))
            return in.Status();

        kv::ComPtr<IStream> fonts;
        KV_TRY(storage->OpenStream(kFontCacheStream, nullptr, kStateReadStream, 0, &fonts));
        KV_TRY(Model().FontCache().Load(fonts.Get()));

        kv::ComPtr<IStream> names;
        kv::ComPtr<IStorage> masters;
        KV_TRY(storage->OpenStream(kMasterViewsDataStream, nullptr, kStateReadStream, 0, &names));
        const auto entryBytes = common::BytesLeft(names.Get());
        // The product is taken in 64 bits because a large count times 44 does not fit in 32. A
        // count of 3 needs at least 132 bytes; with fewer, or with a negative count, the load
        // stops before any entry is read.
        if (count < 0 || (entryBytes && *entryBytes < uint64_t(count) * kMasterViewEntryBytes))
            return E_FAIL;
        KV_TRY(storage->OpenStorage(kMasterViewsStorage, nullptr, kStateReadStorage, nullptr, 0, &masters));

        // Cleared only after the count has passed its check and the storage is open, so a failure
        // in either leaves the present master views in place.
        Model().MasterViews().clear();
        common::ByteReader entries(names.Get());
        for (int32_t i = 0; i < count; ++i) {
            auto masterView = std::make_unique<model::CMasterView>();
            char16_t name[kMasterViewNameChars] = {};
            int32_t id = 0;
            if (!entries.Raw(name, sizeof name) || !entries.I32(id))
                return entries.Status();
            masterView->masterViewId = id;
            // The entry has been read in full by now, so skipping it keeps the next one aligned.
            // One bad name or unreadable sub-storage costs that master view alone, and the list
            // may end shorter than the count.
            if (!IsMasterViewStorageName(name))
                continue;
            kv::ComPtr<IStorage> sub;
            if (FAILED(masters->OpenStorage(name, nullptr, kStateReadStorage, nullptr, 0, &sub)) ||
                FAILED(masterView->Load(sub.Get())))
                continue;
            Model().MasterViews().push_back(std::move(masterView));
        }
        // The lines are laid out from the loaded model and the extents brought up to date before
        // the scroll offset is set. LoadUndo ends with the same three steps.
        Model().LayoutAllLines(false);
        UpdateExtents();
        int32_t x = 0, y = 0;
        if (!in.I32(x) || !in.I32(y))
            return in.Status();
        SetScrollOffset(x, y);
        m_modified = 1;
        return S_OK;
    });
}

// ---- undo ------------------------------------------------------------------------------

HRESULT CTableFormViewObject::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    // The print engine must offer IPersistUndo as well. This is settled before the slot is used,
    // so no record is begun that could not name the engine's undo ID.
    kv::ComPtr<IPersistUndo> engine;
    if (!m_source.PrintEngine() || FAILED(m_source.PrintEngine()->QueryInterface(IPersistUndo::iid, engine.PutVoid())) || !engine)
        return E_NOINTERFACE;
    common::UndoSlot slot{m_undoID, Model().IsModified()};
    // The view's record holds its own fields and only the undo IDs of its children: selection,
    // cell editor, print engine, font cache and master views. The children's contents follow in
    // records of their own, and LoadUndo uses the IDs to find them.
    HRESULT hr = slot.Save(buffer, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteWriter out(record);
        out.U8(kStateVersion);
        KV_TRY(out.Status());
        KV_TRY(SaveFormViewBaseUndo(record));
        KV_TRY(record->WriteString(m_typeName.c_str()));
        const POINT scroll = ScrollOffset();
        WriteDisplaySettings(out);
        out.I32(scroll.x);
        out.I32(scroll.y);
        int selectionId = 0, editorId = 0;
        KV_TRY(m_source.Selection().GetUndoID(record, &selectionId));
        KV_TRY(CellEditor().GetUndoID(record, &editorId));
        out.I32(selectionId);
        out.I32(editorId);
        int engineId = 0, fontsId = 0;
        KV_TRY(engine->GetUndoID(record, &engineId));
        KV_TRY(model::ModelUndo::GetUndoID(Model().FontCache(), record, &fontsId));
        out.I32(engineId);
        out.I32(fontsId);
        // The count goes directly before the IDs; LoadUndo reads both back through ReadUndoIDs.
        out.I32(Model().GetMasterViewCount());
        for (auto& masterView : Model().MasterViews()) {
            int id = 0;
            KV_TRY(model::ModelUndo::GetUndoID(*masterView, record, &id));
            out.I32(id);
        }
        return out.Status();
    });
    // The slot works on copies of the ID and the modified flag. They are put back before the
    // result is looked at, so a failed save does not lose what the slot has changed.
    m_undoID = slot.id;
    Model().SetModified(slot.modified);
    KV_TRY(hr);
    // The children save to the outer buffer once the view's record is finished. The first failure
    // ends the sequence, leaving the later children unsaved.
    KV_TRY(m_source.Selection().SaveUndo(buffer, flags));
    KV_TRY(CellEditor().SaveUndo(buffer, flags));
    KV_TRY(engine->SaveUndo(buffer, flags));
    KV_TRY(model::ModelUndo::Save(Model().FontCache(), buffer, flags));
    for (auto& masterView : Model().MasterViews())
        KV_TRY(model::ModelUndo::Save(*masterView, buffer, flags));
    return S_OK;
}

HRESULT CTableFormViewObject::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    if (!storage)
        return E_POINTER;
    kv::ComPtr<IPersistUndo> engine;
    if (!m_source.PrintEngine() || FAILED(m_source.PrintEngine()->QueryInterface(IPersistUndo::iid, engine.PutVoid())) || !engine)
        return E_NOINTERFACE;
    // Starts as the present offset, which is what gets set again at the end if the record yields
    // no complete pair.
    POINT scroll = ScrollOffset();
    common::UndoSlot slot{m_undoID, Model().IsModified()};
    KV_TRY(slot.Load(storage, flags, [&](IUndoBuffer* record) -> HRESULT {
        common::ByteReader in(record);
        uint8_t version = 0;
        if (!in.U8(version))
            return in.Status();
        KV_TRY(LoadFormViewBaseUndo(record));
        LPWSTR lent = nullptr;
        KV_TRY(record->ReadString(&lent));
        // The view takes its own copy and does not free the buffer's string. A null string becomes
        // an empty type name.
        m_typeName = lent ? lent : u"";
        ReadDisplaySettings(in);
        int32_t value = 0, x = 0, y = 0;
        if (in.I32(x) && in.I32(y))
            scroll = POINT{x, y};
        // Each child gets its ID here but loads only after this record is done, since its own
        // LoadUndo needs the ID to find its state.
        if (in.I32(value))
            m_source.Selection().SetUndoID(value);
        if (in.I32(value))
            CellEditor().SetUndoID(value);
        if (in.I32(value))
            engine->SetUndoID(value);
        if (in.I32(value))
            Model().FontCache().SetUndoID(value);
        std::vector<int32_t> ids;
        KV_TRY(model::ReadUndoIDs(in, ids));
        // The list of master views is fitted to the recorded IDs before the loop below loads them,
        // so that loop runs over the rebuilt list.
        model::RebuildUndoChildren(Model().MasterViews(), ids);
        Model().SetModified(false);
        return S_OK;
    }));
    KV_TRY(m_source.Selection().LoadUndo(storage, flags));
    KV_TRY(CellEditor().LoadUndo(storage, flags));
    KV_TRY(engine->LoadUndo(storage, flags));
    KV_TRY(model::ModelUndo::Load(Model().FontCache(), storage, flags));
    for (auto& masterView : Model().MasterViews()) {
        // Flags left pending on a master view are added to the caller's for this one load. They
        // are cleared first, so they do not carry over into the next undo step.
        const int masterFlags = flags | masterView->pendingUndoFlags;
        masterView->pendingUndoFlags = 0;
        KV_TRY(model::ModelUndo::Load(*masterView, storage, masterFlags));
    }
    Model().LayoutAllLines(false);
    UpdateExtents();
    SetScrollOffset(scroll.x, scroll.y);
    return S_OK;
}

}  // namespace tavrin
