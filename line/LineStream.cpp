// The line stream, version 1: the line, its cells, scripts, modules, pages
// and, after each sub-line's class ID, the sub-line's own stream.
#include "Line.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>

#include "SiteObject.h"
#include "common/Guarded.h"
#include "StreamIO.h"

#include <set>

namespace ostrel {

namespace {

constexpr uint8_t kLineStreamVersion = 1;
constexpr uint8_t kCellEntryVersion = 1;
constexpr size_t kMaxCount16 = 0xFFFF;

// The component category "QM Data Objects" of every registered data type.
constexpr GUID CATID_QMDataObjects = kv::MakeGuid("52292294-A146-4b03-8574-FECFDEE550EC");

// A class ID read from a stream names a data object only when the class is
// registered as one; the answers are kept, as streams repeat a few classes.
bool IsDataObjectClass(const CLSID& clsid)
{
    thread_local std::set<GUID> known;
    if (known.count(clsid))
        return true;
    if (!kv::ClassImplements(clsid, CATID_QMDataObjects))
        return false;
    known.insert(clsid);
    return true;
}

// Smallest number of bytes each entry kind takes in a stream, to bound
// counts by what the stream can still hold.
constexpr uint64_t kMinScriptBytes = 4;  // two u16 indices, or two OLE text lengths of 0
constexpr uint64_t kMinModuleBytes = 12;
constexpr uint64_t kMinPageBytes = 4;
constexpr uint64_t kMinCellBytes = 1 + 4 + 2 + 2 + 4;
constexpr uint64_t kMinSubLineBytes = 2 + 1 + 16;

}  // namespace

struct SLoadedLine {
    GUID lineID{};
    GUID typeID{};
    int32_t typeFlags = 0;
    std::u16string typeName;
    std::vector<SLineCell> cells;
    std::vector<SLineScript> scripts;
    std::vector<SLineModule> modules;
    std::vector<kv::Bstr> pages;
    std::vector<kv::ComPtr<ILine>> subLines;
};

// ---------------------------------------------------------------------------
// Save

HRESULT CLine::Save(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    // The counts are 16-bit in the stream: more entries would make a stream
    // that cannot be read back.
    if (m_Cells.size() > kMaxCount16 || m_SubLines.size() > kMaxCount16)
        return E_FAIL;
    try {
        return WriteLine(pStream, pDataCache);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLine::WriteLine(IStream* pStream, IDataCache* cache) noexcept
{
    CStreamWriter w(pStream);
    KV_TRY(w.U8(kLineStreamVersion));
    KV_TRY(w.Guid(m_LineID));
    KV_TRY(w.GuidOrIndex(cache, m_TypeID));
    KV_TRY(w.I32(m_iTypeFlags));
    KV_TRY(w.TextOrIndex(cache, m_TypeName));

    KV_TRY(w.U16(uint16_t(m_Cells.size())));
    for (const SLineCell& c : m_Cells) {
        kv::ComPtr<IData> data;
        if (!c.data && !c.value.Held())
            return E_POINTER;
        if (c.data && c.data->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        KV_TRY(w.U8(kCellEntryVersion));
        KV_TRY(w.I32(c.key.Id()));
        KV_TRY(w.TextOrIndex(cache, c.key.Name()));
        CLSID clsid = CCellValue::ClassOf(c.value.Kind());
        if (data)
            KV_TRY(data->GetClassID(&clsid));
        KV_TRY(w.GuidOrIndex(cache, clsid));
        KV_TRY(data ? data->Save(pStream) : c.value.WriteTo(pStream));
        KV_TRY(w.I32(c.key.Flags()));
    }

    KV_TRY(w.I32(int32_t(m_Scripts.size())));
    for (const SLineScript& s : m_Scripts) {
        KV_TRY(w.OleTextOrIndex(cache, s.name));
        KV_TRY(w.OleTextOrIndex(cache, s.text));
    }
    KV_TRY(w.I32(int32_t(m_Modules.size())));
    for (const SLineModule& m : m_Modules) {
        KV_TRY(w.OleText(m.name));
        KV_TRY(w.OleText(m.progId));
        KV_TRY(w.I32(m.iFlags));
    }
    KV_TRY(w.I32(int32_t(m_PropPages.size())));
    for (const kv::Bstr& p : m_PropPages)
        KV_TRY(w.OleText(p));

    KV_TRY(w.U16(uint16_t(m_SubLines.size())));
    for (const SSubLine& s : m_SubLines) {
        if (!s.line)
            return E_FAIL;
        CLSID clsid{};
        KV_TRY(s.line->GetClassID(&clsid));
        KV_TRY(w.GuidOrIndex(cache, clsid));
        KV_TRY(s.line->Save(pStream, cache));
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Load: everything is read first and replaces the line's state only when the
// whole stream could be read, so a refused stream leaves no half-built tree.

HRESULT CLine::ReadCell(CStreamReader& r, IDataCache* cache, SLineCell& cell) noexcept
{
    HRESULT hr;
    uint8_t version = 0;
    int32_t id = 0;
    std::u16string name;
    if (FAILED(hr = r.U8(version)) || FAILED(hr = r.I32(id)) || FAILED(hr = r.TextOrIndex(cache, name)))
        return hr;
    CLSID clsid{};
    if (FAILED(hr = r.GuidOrIndex(cache, clsid)))
        return hr;
    // Only classes registered by this installation as data types are read.
    if (!IsDataObjectClass(clsid))
        return REGDB_E_CLASSNOTREG;
    if (const CellValueKind kind = CCellValue::KindOfClass(clsid); kind != CellValueKind::None) {
        // A basic data type's value is held without its object.
        common::ByteReader valueReader(r.Stream());
        if (FAILED(hr = cell.value.Read(valueReader, kind)))
            return hr;
    } else {
        kv::ComPtr<_IData> data;
        hr = CreateLoadedObject(clsid, IID__IData, data.PutVoid());
        if (FAILED(hr))
            return hr;
        if (!data)
            return E_FAIL;
        kv::ComPtr<IData> idata;
        if (data->QueryInterface(IID_IData, idata.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        if (FAILED(hr = idata->Load(r.Stream())))
            return hr;
        if (hr != S_OK)
            return STG_E_READFAULT;
        cell.data = std::move(data);
    }
    int32_t flags = 0;
    if (FAILED(hr = r.I32(flags)))
        return hr;
    try {
        cell.key.Assign(id, name, flags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CLine::ReadLine(IStream* pStream, IDataCache* cache, SLoadedLine& out) noexcept
{
    CStreamReader r(pStream);
    uint8_t version = 0;
    KV_TRY(r.U8(version));
    KV_TRY(r.Guid(out.lineID));
    KV_TRY(r.GuidOrIndex(cache, out.typeID));
    KV_TRY(r.I32(out.typeFlags));
    KV_TRY(r.TextOrIndex(cache, out.typeName));

    uint16_t cells = 0;
    KV_TRY(r.U16(cells));
    if (cells * kMinCellBytes > r.Remaining())
        return E_FAIL;
    out.cells.reserve(cells);
    for (uint16_t i = 0; i < cells; ++i) {
        SLineCell cell;
        KV_TRY(ReadCell(r, cache, cell));
        out.cells.push_back(std::move(cell));
    }

    int32_t count = 0;
    KV_TRY(r.Count(count, kMinScriptBytes));
    for (int32_t i = 0; i < count; ++i) {
        SLineScript s;
        KV_TRY(r.OleTextOrIndex(cache, s.name));
        KV_TRY(r.OleTextOrIndex(cache, s.text));
        out.scripts.push_back(std::move(s));
    }
    KV_TRY(r.Count(count, kMinModuleBytes));
    for (int32_t i = 0; i < count; ++i) {
        SLineModule m;
        KV_TRY(r.OleText(m.name));
        KV_TRY(r.OleText(m.progId));
        KV_TRY(r.I32(m.iFlags));
        // A module whose class is no longer registered is left out; the
        // stream goes on after its fields.
        CLSID clsid{};
        if (m.progId && SUCCEEDED(CLSIDFromProgID(m.progId, &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, m.object.PutVoid())) && m.object)
            out.modules.push_back(std::move(m));
    }
    KV_TRY(r.Count(count, kMinPageBytes));
    for (int32_t i = 0; i < count; ++i) {
        kv::Bstr page;
        KV_TRY(r.OleText(page));
        out.pages.push_back(std::move(page));
    }

    uint16_t subs = 0;
    KV_TRY(r.U16(subs));
    if (subs * kMinSubLineBytes > r.Remaining())
        return E_FAIL;
    for (uint16_t i = 0; i < subs; ++i) {
        CLSID clsid{};
        KV_TRY(r.GuidOrIndex(cache, clsid));
        kv::ComPtr<ILine> line;
        KV_TRY(CreateLoadedObject(clsid, IID_ILine, line.PutVoid()));
        if (!line)
            return E_FAIL;
        const HRESULT loaded = line->Load(pStream, cache);
        KV_TRY(loaded);
        if (loaded != S_OK)
            return STG_E_READFAULT;
        out.subLines.push_back(std::move(line));
    }
    return S_OK;
}

void CLine::CommitLoaded(SLoadedLine& loaded) noexcept
{
    SetID(loaded.lineID);
    m_TypeID = loaded.typeID;
    m_iTypeFlags = loaded.typeFlags;
    m_TypeName.swap(loaded.typeName);

    DetachCells();
    m_Cells.swap(loaded.cells);
    NoteCellsReplaced();
    for (size_t i = 0; i < m_Cells.size(); ++i)
        SiteCell(m_Cells[i], i);

    m_Scripts.swap(loaded.scripts);
    m_Modules.swap(loaded.modules);
    m_PropPages.swap(loaded.pages);

    std::vector<SSubLine> subs;
    subs.reserve(loaded.subLines.size());
    for (auto& line : loaded.subLines) {
        SSubLine entry;
        entry.line = line;
        line->QueryInterface(IID_IPersistUndo, entry.undo.PutVoid());
        subs.push_back(std::move(entry));
    }
    for (SSubLine& s : m_SubLines.Replace(std::move(subs)))
        s.line->SetSite(nullptr, 0);
    for (SSubLine& s : m_SubLines)
        SiteSubLine(s.line);
}

HRESULT CLine::Load(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    CLoadDepth depth;
    if (depth.TooDeep())
        return E_FAIL;
    try {
        SLoadedLine loaded;
        HRESULT hr = ReadLine(pStream, pDataCache, loaded);
        if (FAILED(hr))
            return hr;
        CommitLoaded(loaded);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace ostrel
