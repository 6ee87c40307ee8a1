#include "Line.h"

#include <kvcom/module.h>
#include <kvcom/serial.h>
#include <kvcom/text.h>

#include "common/CivilDays.h"
#include "common/Guarded.h"
#include "common/TypeContents.h"
#include "idl/Host.h"

#include "Collections.h"
#include "SiteObject.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

namespace ostrel {

namespace {

// Frees a task-allocator array of cell IDs when it goes out of scope.
struct CalHolder {
    tagCAL cal{};
    ~CalHolder() { CoTaskMemFree(cal.pElems); }
};

// An undo buffer that keeps nothing and hands out no IDs: an object that
// writes its record into it only loses its "changed" mark.
class CNoUndoRecord final : public IUndoBuffer {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IUndoBuffer ? static_cast<IUndoBuffer*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT NewObjectID(int*) noexcept override { return E_FAIL; }
    HRESULT BeginObject(int) noexcept override { return S_OK; }
    HRESULT Read(void*, ULONG) noexcept override { return E_FAIL; }
    HRESULT ReadString(LPWSTR*) noexcept override { return E_FAIL; }
    HRESULT Write(const void*, ULONG) noexcept override { return S_OK; }
    HRESULT WriteString(LPCWSTR) noexcept override { return S_OK; }
};

HRESULT CreateDataObject(const CLSID& clsid, kv::ComPtr<_IData>& data) noexcept
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, data.PutVoid());
    if (FAILED(hr))
        return hr;
    return data ? S_OK : E_NOINTERFACE;
}

}  // namespace

CLine::CLine() = default;

HRESULT CLine::QueryInterface(REFIID riid, void** ppv) noexcept
{
    static_assert(IID_ICellValues.Data1 != IID_ISubLineWalk.Data1 && IID_ICellValues.Data1 != IID_ILine.Data1 &&
                  IID_ISubLineWalk.Data1 != IID_ILine.Data1);
    void* face = nullptr;
    switch (riid.Data1) {
    case IID_ICellValues.Data1:
        if (riid == IID_ICellValues)
            face = static_cast<ICellValues*>(this);
        break;
    case IID_ISubLineWalk.Data1:
        if (riid == IID_ISubLineWalk)
            face = static_cast<ISubLineWalk*>(this);
        break;
    case IID_ILine.Data1:
        if (riid == IID_ILine)
            face = static_cast<ILine*>(this);
        break;
    default:
        break;
    }
    if (face && ppv) {
        *ppv = face;
        ComImpl::AddRef();
        return S_OK;
    }
    return ComImpl::QueryInterface(riid, ppv);
}
CLine::~CLine() = default;

CSiteObject* CLine::SiteObject() noexcept
{
    if (!m_pSiteObject) {
        try {
            kv::CreateObject(m_pSiteObject.ReleaseAndGetAddressOf(), this);
        } catch (const std::bad_alloc&) {
            m_pSiteObject = nullptr;
        }
    }
    return m_pSiteObject.Get();
}

uint32_t* CLineCells::Allocate(size_t count)
{
    if (count > (kCountBits - sizeof(uint32_t)) / sizeof(SLineCell))
        throw std::bad_alloc();
    // malloc, not new: a packed block gives back its end (realloc).
    auto* p = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + count * sizeof(SLineCell)));
    if (!p)
        throw std::bad_alloc();
    *p = uint32_t(count);
    return p;
}

CLineCells::CLineCells(size_t count)
{
    if (!count)
        return;
    m_p = Allocate(count);
    for (SLineCell& c : *this)
        new (&c) SLineCell();
}

CLineCells::CLineCells(std::vector<SLineCell>&& cells)
{
    if (cells.empty())
        return;
    m_p = Allocate(cells.size());
    SLineCell* to = data();
    for (SLineCell& c : cells)
        new (to++) SLineCell(std::move(c));
}

void CLineCells::clear() noexcept
{
    if (!m_p)
        return;
    if (*m_p & kPacked) {
        // A left-out cell not stored holds nothing to let go of.
        const size_t stored = StoredCount();
        for (SLineCell *c = Stored(), *end = c + stored; c != end; ++c)
            c->~SLineCell();
        if (SLineCell* leftOut = LeftOut()) {
            for (SLineCell *c = leftOut, *end = c + (size() - stored); c != end; ++c)
                c->~SLineCell();
            std::free(leftOut);
        }
    } else {
        for (SLineCell& c : *this)
            c.~SLineCell();
    }
    std::free(m_p);
    m_p = nullptr;
}

namespace {

// A cell's sixteen bytes: fifteen of its value and its tag (CCellValue).
constexpr size_t kTagByte = sizeof(SLineCell) - 1;

// The value of a new data object of a basic kind by tag: no value bytes but
// a number's display and kept decimals, -1. A loaded line leaves such cells
// out of its block (CLineCells::Take).
struct SNewCells {
    alignas(SLineCell) uint8_t bytes[256][sizeof(SLineCell)];
};
constexpr SNewCells MakeNewCells() noexcept
{
    SNewCells z{};
    for (size_t tag = 0; tag < 256; ++tag) {
        z.bytes[tag][kTagByte] = uint8_t(tag);
        if (CellValueKind(tag & ~CCellValue::kMarkBits) == CellValueKind::Double) {
            z.bytes[tag][CCellValue::kDoubleDisplayByte] = 0xFF;
            z.bytes[tag][CCellValue::kDoubleDisplayByte + 1] = 0xFF;
        }
    }
    return z;
}
constexpr SNewCells kNewCells = MakeNewCells();

}  // namespace

SLineCell& CLineCells::PackedCell(size_t position) noexcept
{
    const uint8_t entry = Pattern()->Entries()[position];
    if (!(entry & kLeftOut))
        return Stored()[entry];
    if (!LeftOut())
        StoreLeftOut();
    return LeftOut()[entry & ~kLeftOut];
}

void CLineCells::StoreLeftOut() noexcept
{
    // A left-out cell owns no block: its bytes are the cell wherever they lie.
    const SPackPattern* pattern = Pattern();
    const size_t bytes = (pattern->count - pattern->stored) * sizeof(SLineCell);
    void* block = std::malloc(bytes);
    if (!block)
        std::terminate();
    std::memcpy(block, pattern->Cells(), bytes);
    std::memcpy(m_p + 3, &block, sizeof block);
}

namespace {

// The patterns of every packed block of the process, by their bytes; a
// pattern is never freed.
struct SPatternTable {
    std::mutex mutex;
    std::unordered_map<std::string_view, const void*> patterns;
};

}  // namespace

const CLineCells::SPackPattern* CLineCells::Interned(const uint8_t* bytes, size_t count, size_t stored)
{
    const size_t size = EntryBytes(count) + (count - stored) * sizeof(SLineCell);
    // The patterns a thread found, by a quick hash of their bytes in slots
    // of its own, tried before the table's hash of all the bytes and its
    // lock: a plan's lines of a type share a handful of patterns. A pattern's
    // slot follows the addresses of the shared forms it holds; with 64 slots
    // the patterns of a large plan met often, as many times more in one
    // process as in another.
    constexpr size_t kRecent = 256;
    thread_local const SPackPattern* recent[kRecent] = {};
    // The quick hash takes the bytes by position and the first half of each
    // left-out cell, where a shared form's address lies (the other half
    // holds the cell's tag, which its position tells much as well).
    uint64_t h = uint64_t(size) * 0x9E3779B97F4A7C15ull;
    {
        const uint8_t* p = bytes;
        size_t left = EntryBytes(count);  // a multiple of four
        for (; left >= 8; p += 8, left -= 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        }
        if (left) {
            uint32_t w;
            std::memcpy(&w, p, sizeof w);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            p += sizeof w;
        }
        for (const uint8_t* end = bytes + size; p != end; p += sizeof(SLineCell)) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        }
    }
    const SPackPattern*& slot = recent[size_t(h >> 56) & (kRecent - 1)];
    if (const SPackPattern* p = slot;
        p && p->count == count && p->stored == stored && std::memcmp(p->Entries(), bytes, size) == 0)
        return p;
    static SPatternTable* const table = new SPatternTable;
    const std::string_view key(reinterpret_cast<const char*>(bytes), size);
    std::lock_guard lock(table->mutex);
    auto found = table->patterns.find(key);
    if (found == table->patterns.end()) {
        auto* made = static_cast<SPackPattern*>(std::malloc(sizeof(SPackPattern) + size));
        if (!made)
            throw std::bad_alloc();
        made->count = uint32_t(count);
        made->stored = uint32_t(stored);
        auto* to = reinterpret_cast<uint8_t*>(made + 1);
        std::memcpy(to, bytes, size);
        try {
            found = table->patterns.emplace(std::string_view(reinterpret_cast<const char*>(to), size), made).first;
        } catch (...) {
            std::free(made);
            throw std::bad_alloc();
        }
    }
    const auto* pattern = static_cast<const SPackPattern*>(found->second);
    slot = pattern;
    return pattern;
}

CLineCells CLineCells::Take(const SLineCell* cells, size_t count)
{
    CLineCells made;
    if (!count)
        return made;
    const auto* bytes = reinterpret_cast<const uint8_t*>(cells);
    // The pattern's bytes: by position, room, the left-out cells.
    alignas(SLineCell) uint8_t pattern[EntryBytes(kMaxPacked) + kMaxPacked * sizeof(SLineCell)];
    uint8_t* const entries = pattern;
    uint8_t* leftOutCells = nullptr;
    size_t leftOut = 0;
    // The stored cells in their order, gathered on the same walk.
    alignas(SLineCell) uint8_t storedCells[kMaxPacked * sizeof(SLineCell)];
    if (count <= kMaxPacked) {
        leftOutCells = pattern + EntryBytes(count);
        for (size_t i = 0, stored = 0; i < count; ++i) {
            // The value's bytes as two words, the tag the high one's top
            // byte, against those of a new value of that tag; or a form its
            // class shares, which is never freed.
            const uint8_t* cell = bytes + i * sizeof(SLineCell);
            uint64_t low = 0, high = 0;
            std::memcpy(&low, cell, 8);
            std::memcpy(&high, cell + 8, 8);
            static_assert(kTagByte == 15, "the tag is the last byte");
            const uint8_t tag = uint8_t(high >> 56);
            uint64_t newHigh = 0;
            std::memcpy(&newHigh, kNewCells.bytes[tag] + 8, 8);
            if ((low == 0 && high == newHigh) || CellValueKind(tag & ~CCellValue::kMarkBits) == CellValueKind::Unmade) {
                std::memcpy(leftOutCells + leftOut * sizeof(SLineCell), cell, sizeof(SLineCell));
                entries[i] = uint8_t(kLeftOut | leftOut++);
            } else {
                std::memcpy(storedCells + stored * sizeof(SLineCell), cell, sizeof(SLineCell));
                entries[i] = uint8_t(stored++);
            }
        }
    }
    // The head grows by the pattern and the left-out cells' block: worth it
    // only when the cells left out take more.
    if (leftOut * sizeof(SLineCell) <= kPackedHead - sizeof(uint32_t)) {
        made.m_p = Allocate(count);
        std::memcpy(static_cast<void*>(made.m_p + 1), bytes, count * sizeof(SLineCell));
        return made;
    }
    const size_t stored = count - leftOut;
    std::memset(entries + count, 0, EntryBytes(count) - count);
    const SPackPattern* shared = Interned(pattern, count, stored);
    auto* base = static_cast<uint8_t*>(std::malloc(kPackedHead + stored * sizeof(SLineCell)));
    if (!base)
        throw std::bad_alloc();
    std::memcpy(base + kPackedHead, storedCells, stored * sizeof(SLineCell));
    made.m_p = reinterpret_cast<uint32_t*>(base);
    made.m_p[0] = uint32_t(count) | kPacked;
    std::memcpy(base + sizeof(uint32_t), &shared, sizeof shared);
    std::memset(base + sizeof(uint32_t) + sizeof shared, 0, sizeof(SLineCell*));
    return made;
}

void CLineCells::Unpacked() noexcept
{
    const size_t count = *m_p & kCountBits;
    uint32_t* full = Allocate(count);
    auto* to = reinterpret_cast<uint8_t*>(full + 1);
    const SPackPattern* pattern = Pattern();
    const uint8_t* entries = pattern->Entries();
    const auto* stored = reinterpret_cast<const uint8_t*>(Stored());
    SLineCell* leftOut = LeftOut();
    const SLineCell* leftOutCells = leftOut ? leftOut : pattern->Cells();
    for (size_t i = 0; i < count; ++i, to += sizeof(SLineCell)) {
        const uint8_t entry = entries[i];
        if (!(entry & kLeftOut))
            std::memcpy(to, stored + size_t(entry) * sizeof(SLineCell), sizeof(SLineCell));
        else
            std::memcpy(to, &leftOutCells[entry & ~kLeftOut], sizeof(SLineCell));
    }
    std::free(leftOut);
    std::free(m_p);
    m_p = full;
}

bool CCellUndoIDs::Set(size_t position, int id, size_t count) noexcept
{
    if (!m_p) {
        if (id == 0)
            return true;
        m_p.reset(new (std::nothrow) int[count]());
        if (!m_p)
            return false;
    }
    m_p[position] = id;
    return true;
}

bool CCellUndoIDs::Assign(const int* ids, size_t count) noexcept
{
    if (std::all_of(ids, ids + count, [](int id) { return id == 0; })) {
        m_p.reset();
        return true;
    }
    std::unique_ptr<int[]> block(new (std::nothrow) int[count]);
    if (!block)
        return false;
    std::copy(ids, ids + count, block.get());
    m_p = std::move(block);
    return true;
}

bool CCellUndoIDs::Append(size_t count) noexcept
{
    if (!m_p)
        return true;
    std::unique_ptr<int[]> block(new (std::nothrow) int[count + 1]());
    if (!block)
        return false;
    std::copy(m_p.get(), m_p.get() + count, block.get());
    m_p = std::move(block);
    return true;
}

void CLine::FinalRelease() noexcept
{
    CellsChanged();
    DetachCells();
    std::vector<SSubLine> subs = m_SubLines.Replace({});
    for (SSubLine& s : subs)
        if (s.line)
            s.line->SetSite(nullptr, 0);
    if (m_pSiteObject)
        m_pSiteObject->Detach();
    subs.clear();
    m_Cells.clear();
    m_pExtras.reset();
    m_Layout = {};
    m_pLineSite = nullptr;
}

HRESULT CreateLine(ILine** ppLine) noexcept
{
    return kv::CreateInstance<CLine>(IID_ILine, reinterpret_cast<void**>(ppLine));
}

std::span<const kv::DispMember> CLine::DispTable()
{
    static const kv::DispMember t[] = {
        kv::DispGet<CLine, &CLine::get_Cells>(DISPID_ILINE_CELLS, u"Cells"),
        kv::DispGet<CLine, &CLine::get_TypeName>(DISPID_ILINE_TYPENAME, u"TypeName"),
        kv::DispGet<CLine, &CLine::get_Parent>(DISPID_ILINE_PARENT, u"Parent"),
        kv::DispGet<CLine, &CLine::get_SubLines>(DISPID_ILINE_SUBLINES, u"SubLines"),
        kv::DispMethodRet<CLine, &CLine::AddSubLine>(DISPID_ILINE_ADDSUBLINE, u"AddSubLine"),
        kv::DispMethod<CLine, &CLine::DelSubLine>(DISPID_ILINE_DELSUBLINE, u"DelSubLine"),
    };
    return t;
}

// ---------------------------------------------------------------------------
// Type and identity

HRESULT CLine::GetType(GUID* pTypeID) noexcept
{
    if (!pTypeID)
        return E_INVALIDARG;
    *pTypeID = m_Type.Id();
    return S_OK;
}

HRESULT CLine::GetTypeName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_INVALIDARG;
    const std::u16string& name = m_Type.Name();
    *pbstrName = SysAllocStringLen(name.data(), UINT(name.size()));
    return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLine::GetClassID(GUID* pClassID) noexcept
{
    if (!pClassID)
        return E_INVALIDARG;
    *pClassID = CLSID_QMLine;
    return S_OK;
}

HRESULT CLine::GetLevel(int* piLevel) noexcept
{
    if (!piLevel)
        return E_INVALIDARG;
    *piLevel = -1;
    if (m_pLineSite)
        m_pLineSite->GetLevel(m_dwCookie, piLevel);
    return S_OK;
}

HRESULT CLine::GetHost(IUnknown** ppHost) noexcept
{
    if (!ppHost)
        return E_INVALIDARG;
    *ppHost = nullptr;
    if (m_pLineSite)
        m_pLineSite->GetHost(m_dwCookie, ppHost);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Init and cells

namespace {
const SLineTypeParts kNoTypeParts;
}

const std::vector<SLineScript>& CLine::Scripts() const noexcept
{
    return (TypeParts() ? *TypeParts() : kNoTypeParts).scripts;
}

const std::vector<SLineModule>& CLine::Modules() const noexcept
{
    return (TypeParts() ? *TypeParts() : kNoTypeParts).modules;
}

const std::vector<kv::Bstr>& CLine::PropPages() const noexcept
{
    return (TypeParts() ? *TypeParts() : kNoTypeParts).pages;
}

bool CLine::SetHeldUndoID(size_t position, int id) noexcept
{
    if (!m_pExtras) {
        if (id == 0)
            return true;
        m_pExtras.reset(new (std::nothrow) SLineExtras());
        if (!m_pExtras)
            return false;
    }
    const bool set = m_pExtras->cellUndoIDs.Set(position, id, m_Cells.size());
    DropExtrasIfEmpty();
    return set;
}

void CLine::SetTypeParts(std::unique_ptr<SLineTypeParts> parts)
{
    if (parts && !m_pExtras)
        m_pExtras = std::make_unique<SLineExtras>();
    if (m_pExtras) {
        m_pExtras->typeParts = std::move(parts);
        DropExtrasIfEmpty();
    }
}

void CLine::DropExtrasIfEmpty() noexcept
{
    if (m_pExtras && m_pExtras->Empty())
        m_pExtras.reset();
}

std::unique_ptr<SLineTypeParts> CLine::MakeTypeParts(std::vector<SLineScript>&& scripts,
                                                     std::vector<SLineModule>&& modules,
                                                     std::vector<kv::Bstr>&& pages)
{
    if (scripts.empty() && modules.empty() && pages.empty())
        return nullptr;
    auto parts = std::make_unique<SLineTypeParts>();
    parts->scripts = std::move(scripts);
    parts->modules = std::move(modules);
    parts->pages = std::move(pages);
    return parts;
}

void CLine::DetachCells() noexcept
{
    CellsChanged();
    m_Cells.ForEachStored([](size_t, const SLineCell& c) {
        kv::ComPtr<IData> data;
        if (c.Data() && c.Data()->QueryInterface(IID_IData, data.PutVoid()) == S_OK)
            data->SetSite(nullptr, 0);
    });
}

// A notifying cell's data object reports with its position as the cookie.
HRESULT CLine::SiteCell(size_t position) noexcept
{
    const SLineCell& cell = Cells()[position];
    if (!(CellKey(position).Flags() & CELL_FLAG_NOTIFY) || !cell.Data())
        return S_OK;
    CSiteObject* site = SiteObject();
    if (!site)
        return E_OUTOFMEMORY;
    kv::ComPtr<IData> data;
    if (cell.Data()->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
        return E_NOINTERFACE;
    return data->SetSite(static_cast<IDataSite*>(site), ULONG(position));
}

HRESULT CLine::MakeCellObject(size_t position) noexcept
{
    if (position >= m_Cells.size())
        return E_INVALIDARG;
    SLineCell& cell = m_Cells[position];
    if (cell.Data())
        return S_OK;
    kv::ComPtr<_IData> object;
    HRESULT hr = cell.value.MakeObject(object.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    // The object takes over the value's undo ID; it starts as changed, so at
    // worst its next record repeats the value.
    kv::ComPtr<IPersistUndo> undo;
    const int id = HeldUndoID(position);
    if (id && object->QueryInterface(IID_IPersistUndo, undo.PutVoid()) == S_OK) {
        undo->SetUndoID(id);
        // A value that stood for its object since a write (PutCell) holds
        // the mark that object would have: one recorded since starts as
        // recorded, as the object made at the write would be now.
        if (cell.StandsForObject() && !cell.Modified()) {
            CNoUndoRecord none;
            undo->SaveUndo(&none, 0);
        }
    }
    cell.SetStandsForObject(false);
    cell.SetData(std::move(object));
    // From here on the object holds the value: its own count tells its changes.
    CellsChanged();
    return SiteCell(position);
}

void CLine::ReplaceCells(CLineCells&& cells, CCellLayoutRef&& layout, bool siteObjects) noexcept
{
    CellsChanged();
    m_Cells = std::move(cells);
    if (m_pExtras)
        m_pExtras->cellUndoIDs.Clear();
    m_Layout = std::move(layout);
    if (!siteObjects)
        return;
    // Only a cell with a data object is sited: a loaded line's are mostly held values.
    m_Cells.ForEachStored([&](size_t position, const SLineCell& cell) {
        if (cell.Data())
            SiteCell(position);
    });
}

HRESULT CLine::AddCellFromInfo(ICellInfo* pInfo, std::vector<SLineCell>& cells, std::vector<CCellKey>& keys) noexcept
{
    return common::Guarded([&] {
        SLineCell cell;
        int id = 0;
        if (FAILED(pInfo->GetID(&id)))
            return E_FAIL;
        for (const CCellKey& k : keys)
            if (k.Id() == id)
                return E_FAIL;
        kv::Bstr name;
        CLSID clsid{};
        if (FAILED(pInfo->GetName(&name)) || FAILED(pInfo->GetDataTypeCLSID(&clsid)))
            return E_FAIL;
        const std::u16string cellName = name.Str();
        kv::ComPtr<IStream> init;
        HRESULT hr = pInfo->GetInitValue(&init);
        if (SUCCEEDED(hr) && !init)
            hr = E_FAIL;
        if (FAILED(hr))
            return hr;
        if (const CellValueKind kind = CCellValue::KindOfClass(clsid); kind != CellValueKind::None) {
            common::ByteReader r(init.Get());
            if (FAILED(hr = cell.value.Read(r, kind)))
                return hr;
        } else {
            kv::ComPtr<_IData> object;
            if (FAILED(hr = CreateDataObject(clsid, object)))
                return hr;
            cell.SetData(std::move(object));
            kv::ComPtr<IData> data;
            if (cell.Data()->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
                return E_NOINTERFACE;
            if (FAILED(hr = data->Load(init)))
                return hr;
        }
        int flags = 0;
        pInfo->GetFlags(&flags);
        CCellKey key;
        key.Assign(id, cellName, flags);
        keys.push_back(std::move(key));
        cells.push_back(std::move(cell));
        return S_OK;
    });
}

HRESULT CLine::Init(ILineTypeInfo* pTypeInfo) noexcept
{
    if (!pTypeInfo)
        return E_INVALIDARG;
    return common::Guarded([&] {
        GUID typeID = m_Type.Id();
        int typeFlags = m_Type.Flags();
        HRESULT hr = pTypeInfo->GetTypeID(&typeID);
        if (SUCCEEDED(hr))
            hr = pTypeInfo->GetFlags(&typeFlags);
        kv::Bstr typeName;
        if (SUCCEEDED(hr))
            hr = pTypeInfo->GetTypeName(&typeName);
        if (FAILED(hr)) {
            // What the type told before it failed is taken, as its name is not.
            m_Type.Assign(typeID, typeFlags, std::u16string(m_Type.Name()));
            return hr;
        }
        m_Type.Assign(typeID, typeFlags, typeName.View());

        std::vector<SLineCell> cells;
        std::vector<CCellKey> keys;
        CalHolder ids;
        if (SUCCEEDED(pTypeInfo->GetCellIDs(&ids.cal))) {
            // Room for every cell at once: a vector grown cell by cell keeps
            // up to twice the room it uses, for the life of the line.
            cells.reserve(ids.cal.cElems);
            keys.reserve(ids.cal.cElems);
            for (ULONG i = 0; i < ids.cal.cElems; ++i) {
                kv::ComPtr<ICellInfo> info;
                if (SUCCEEDED(pTypeInfo->GetCellInfo(ids.cal.pElems[i], &info)) && info)
                    AddCellFromInfo(info, cells, keys);
            }
        }
        CCellLayoutRef layout = CCellLayout::Of(keys);
        CLineCells made(std::move(cells));
        DetachCells();
        ReplaceCells(std::move(made), std::move(layout));

        SetTypeParts(MakeTypeParts(common::ReadTypeScripts(pTypeInfo), common::ReadTypeModules(pTypeInfo),
                                   common::ReadTypePages(pTypeInfo)));
        return S_OK;
    });
}

HRESULT CLine::CreateCell(int iID, BSTR bstrName, GUID clsidType, _IData* pData, int iFlags) noexcept
{
    if (!pData)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        if (CellPosition(iID) >= 0)
            return E_FAIL;
        std::vector<CCellKey> keys;
        keys.reserve(m_Cells.size() + 1);
        if (m_Layout)
            keys.assign(m_Layout->Keys().begin(), m_Layout->Keys().end());
        keys.emplace_back().Assign(
            iID, bstrName ? std::u16string_view(bstrName, SysStringLen(bstrName)) : std::u16string_view(), iFlags);
        SLineCell cell;
        kv::ComPtr<_IData> object;
        HRESULT hr = CreateDataObject(clsidType, object);
        if (FAILED(hr))
            return hr;
        cell.SetData(std::move(object));
        hr = pData->CopyTo(cell.Data());
        if (FAILED(hr))
            return hr;
        kv::ComPtr<IData> data;
        if (cell.Data()->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        CCellLayoutRef layout = CCellLayout::Of(keys);
        CLineCells grown(m_Cells.size() + 1);
        if (m_pExtras && !m_pExtras->cellUndoIDs.Append(m_Cells.size()))
            return E_OUTOFMEMORY;
        std::move(m_Cells.begin(), m_Cells.end(), grown.begin());
        grown[m_Cells.size()] = std::move(cell);
        m_Cells = std::move(grown);
        m_Layout = std::move(layout);
        CellsChanged();
        SiteCell(m_Cells.size() - 1);
        return S_OK;
    }));
    ForceRecalcCell(iID);
    return S_OK;
}

HRESULT CLine::OnCellDataChanged(ULONG dwCookie) noexcept
{
    if (!m_pLineSite)
        return S_OK;
    // A notifying cell's cookie is its position; a silent cell has cookie 0.
    if (dwCookie >= m_Cells.size() || (!(CellKey(dwCookie).Flags() & CELL_FLAG_NOTIFY) && dwCookie != 0))
        return E_INVALIDARG;
    const CCellKey& key = CellKey(dwCookie);
    if (!(key.Flags() & CELL_FLAG_NOTIFY))
        return S_OK;
    // Keep the owner alive through its own call: it may drop this line.
    kv::ComPtr<ILineSite> owner = m_pLineSite;
    owner->OnCellDataChanged(m_dwCookie, m_LineID, key.Id());
    return S_OK;
}

HRESULT CLine::ForceRecalcCell(int iCellID) noexcept
{
    std::vector<kv::ComPtr<_IData>> targets;
    std::vector<size_t> heldValues;
    // An unmade object recalculates as the object it stands for.
    for (size_t i = 0; i < m_Cells.size(); ++i)
        if (Cells()[i].value.Unmade() && CellKey(i).Id() == iCellID)
            KV_TRY(MakeCellObject(i));
    KV_TRY(common::Guarded([&] {
        for (size_t i = 0; i < m_Cells.size(); ++i) {
            const SLineCell& c = Cells()[i];
            if (CellKey(i).Id() != iCellID)
                continue;
            if (c.Data())
                targets.emplace_back(c.Data());
            else if (c.value.Held())
                heldValues.push_back(i);
        }
        return S_OK;
    }));
    for (auto& d : targets)
        d->ForceRecalc();
    // A held value does what its object's ForceRecalc would: it counts as
    // changed and a notifying cell reports.
    for (size_t i : heldValues) {
        if (i >= m_Cells.size() || Cells()[i].Data())
            continue;
        m_Cells[i].SetModified(true);
        if (CellKey(i).Flags() & CELL_FLAG_NOTIFY)
            OnCellDataChanged(ULONG(i));
    }
    return S_OK;
}

HRESULT CLine::GetCellIDs(tagCAL* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    if (pIDs->cElems)
        CoTaskMemFree(pIDs->pElems);
    *pIDs = {};
    if (m_Cells.empty())
        return S_OK;
    auto* ids = static_cast<LONG*>(CoTaskMemAlloc(m_Cells.size() * sizeof(LONG)));
    if (!ids)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Cells.size(); ++i)
        ids[i] = CellKey(i).Id();
    pIDs->cElems = ULONG(m_Cells.size());
    pIDs->pElems = ids;
    return S_OK;
}

HRESULT CLine::GetCellEnum(IEnumCell** ppEnum) noexcept
{
    if (!ppEnum)
        return E_INVALIDARG;
    return kv::CreateInstance<CCellEnum>(IID_IEnumCell, reinterpret_cast<void**>(ppEnum), this);
}

int CLine::CellPosition(int iCellID) const noexcept
{
    return m_Layout ? m_Layout->Find(iCellID) : -1;
}

HRESULT CLine::FindCellWithObject(int iCellID, size_t& position) noexcept
{
    const int at = CellPosition(iCellID);
    if (at < 0)
        return E_INVALIDARG;
    position = size_t(at);
    return MakeCellObject(position);
}

HRESULT CLine::GetCellByID(int iCellID, ICell** ppCell) noexcept
{
    if (!ppCell || m_Cells.empty())
        return E_INVALIDARG;
    *ppCell = nullptr;
    size_t position = 0;
    if (HRESULT hr = FindCellWithObject(iCellID, position); FAILED(hr))
        return hr;
    return common::Guarded([&] {
        return kv::CreateInstance<CCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), AsDispatch(),
                                             CellKey(position), Cells()[position]);
    });
}

// ---------------------------------------------------------------------------
// Cell values without cell objects

HRESULT CLine::ReadCellData(int iCellID, _IData** ppData) noexcept
{
    if (!ppData || m_Cells.empty())
        return E_INVALIDARG;
    *ppData = nullptr;
    size_t position = 0;
    if (HRESULT hr = FindCellWithObject(iCellID, position); FAILED(hr))
        return hr;
    return Cells()[position].CopyData(ppData);
}


template <class Held, class FromObject>
HRESULT CLine::ReadCell(int iCellID, bool objectMayConvert, Held&& held, FromObject&& fromObject) noexcept
{
    const int at = CellPosition(iCellID);
    if (at < 0)
        return E_NOTIMPL;
    const SLineCell* cell = &Cells()[size_t(at)];
    if (!cell->Data()) {
        // An unmade object holds no value: every read of it answers E_NOTIMPL.
        HRESULT hr = held(cell->value);
        if (hr != E_NOTIMPL || (!objectMayConvert && !cell->value.Unmade()))
            return hr;
        // A conversion of the data type's own, or an object not made yet: its object answers.
        if (FAILED(hr = MakeCellObject(size_t(at))))
            return hr;
        cell = &Cells()[size_t(at)];
    }
    return cell->Data() ? fromObject(cell->Data()) : E_NOTIMPL;
}

HRESULT CLine::ReadCellInt(int iCellID, int* piValue) noexcept
{
    return ReadCell(
        iCellID, true, [&](const CCellValue& v) { return v.GetInt(piValue); },
        [&](_IData* data) { return data->get_Int(piValue); });
}

HRESULT CLine::ReadCellDouble(int iCellID, double* pdValue) noexcept
{
    return ReadCell(
        iCellID, true, [&](const CCellValue& v) { return v.GetDouble(pdValue); },
        [&](_IData* data) { return data->get_Double(pdValue); });
}

HRESULT CLine::ReadCellDate(int iCellID, SYSTEMTIME* pValue) noexcept
{
    // Only the date data type answers IDateTimeData: no other held value is made into an object for it.
    return ReadCell(
        iCellID, false, [&](const CCellValue& v) { return v.GetDate(pValue); },
        [&](_IData* data) {
            kv::ComPtr<IDateTimeData> date;
            if (data->QueryInterface(IID_IDateTimeData, date.PutVoid()) != S_OK || !date)
                return E_NOTIMPL;
            return date->GetValue(pValue);
        });
}

namespace {

// Four hundred years hold a whole number of weeks: by the year within them,
// the day of the week (Sunday 0) of its 1 January, and 8 in a leap year.
constexpr auto kYearStarts = [] {
    std::array<uint8_t, 400> starts{};
    for (int y = 0; y < 400; ++y)
        starts[size_t(y)] = uint8_t(common::WeekdaySundayFirst(common::DaysFromCivil(400 + y, 1, 1)) |
                                    (common::IsCivilLeapYear(y) ? 8 : 0));
    return starts;
}();
constexpr uint16_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The day of the week (Sunday 0) of a valid date, as its day count tells it.
constexpr WORD WeekdayOfDate(int year, int month, int day) noexcept
{
    const unsigned start = kYearStarts[size_t(year % 400)];
    const unsigned leapDay = month > 2 ? start >> 3 : 0;
    return WORD(((start & 7) + kDaysBeforeMonth[month - 1] + leapDay + unsigned(day) - 1) % 7);
}

// Every month's first day of the four hundred years; the days within a month follow.
constexpr bool WeekdaysOfMonthsHold() noexcept
{
    for (int y = 1; y <= 400; ++y)
        for (int m = 1; m <= 12; ++m)
            if (WeekdayOfDate(y, m, 1) != common::WeekdaySundayFirst(common::DaysFromCivil(y, m, 1)))
                return false;
    return true;
}
static_assert(WeekdaysOfMonthsHold());

}  // namespace

HRESULT CLine::UpdateCellDate(int iCellID, const SYSTEMTIME* pValue) noexcept
{
    if (!pValue)
        return E_INVALIDARG;
    const int at = CellPosition(iCellID);
    if (at < 0)
        return E_INVALIDARG;
    const SLineCell* cell = &Cells()[size_t(at)];
    // A cell holding the date as the object would keep it is left as it is:
    // with the day of the week of its OLE date, which the years before 100
    // lack.
    const SYSTEMTIME& v = *pValue;
    auto keptWeekday = [&] { return WeekdayOfDate(v.wYear, v.wMonth, v.wDay); };
    if (!cell->Data()) {
        // A held date takes a set date as its object's SetValue would: with
        // the day of the week of its OLE date, counted as changed, told to a
        // notifying cell's owner. Anything else goes to the object.
        if (cell->value.Kind() == CellValueKind::DateTime && v.wYear >= 100 && CCellValue::IsDateRecord(v)) {
            SYSTEMTIME kept = v;
            kept.wDayOfWeek = keptWeekday();
            if (cell->value.HoldsDate(kept))
                return S_OK;
            SLineCell& target = m_Cells[size_t(at)];
            // A held date changes no cell of another kind, and no stamp covers it.
            target.value.SetDate(kept);
            target.SetModified(true);
            if (CellKey(size_t(at)).Flags() & CELL_FLAG_NOTIFY)
                OnCellDataChanged(ULONG(at));
            return S_OK;
        }
        if (HRESULT hr = MakeCellObject(size_t(at)); FAILED(hr))
            return hr;
        cell = &Cells()[size_t(at)];
        if (!cell->Data())
            return E_INVALIDARG;
    }
    kv::ComPtr<IDateTimeData> date;
    if (cell->Data()->QueryInterface(IID_IDateTimeData, date.PutVoid()) != S_OK || !date)
        return E_FAIL;
    // That day is worked out only when every other field matches.
    SYSTEMTIME held{};
    if (date->GetValue(&held) == S_OK && v.wYear >= 100 && held.wYear == v.wYear && held.wMonth == v.wMonth &&
        held.wDay == v.wDay && held.wHour == v.wHour && held.wMinute == v.wMinute && held.wSecond == v.wSecond &&
        held.wMilliseconds == v.wMilliseconds && CCellValue::IsDateRecord(v) && held.wDayOfWeek == keptWeekday())
        return S_OK;
    return date->SetValue(v);
}

template <class Held, class ByObject>
HRESULT CLine::PutCell(int iCellID, Held&& held, ByObject&& byObject) noexcept
{
    const int at = CellPosition(iCellID);
    if (at < 0)
        return E_INVALIDARG;
    const size_t position = size_t(at);
    if (!Cells()[position].Data()) {
        SLineCell& cell = m_Cells[position];
        bool changed = false;
        const CellValueKind kind = cell.value.Kind();
        const HRESULT hr = held(cell.value, changed);
        if (hr != E_NOTIMPL) {
            // The object ReadCellData would have made for the write starts as
            // changed; from then on the value stands for it, and, as it
            // would, counts as changed and reports only when it changes.
            if (!cell.StandsForObject()) {
                cell.SetStandsForObject(true);
                cell.SetModified(true);
            }
            if (changed) {
                cell.SetModified(true);
                // No stamp covers a held date.
                if (kind != CellValueKind::DateTime)
                    CellsChanged();
                if (CellKey(position).Flags() & CELL_FLAG_NOTIFY)
                    OnCellDataChanged(ULONG(position));
            }
            return hr;
        }
        if (HRESULT made = MakeCellObject(position); FAILED(made))
            return made;
    }
    // Held while it is written: a report of the write may let the line drop it.
    const kv::ComPtr<_IData> data(Cells()[position].Data());
    return data ? byObject(data.Get()) : E_INVALIDARG;
}

HRESULT CLine::PutCellInt(int iCellID, int value) noexcept
{
    return PutCell(
        iCellID, [&](CCellValue& v, bool& changed) { return v.PutInt(value, changed); },
        [&](_IData* data) { return data->put_Int(value); });
}

HRESULT CLine::PutCellDouble(int iCellID, double value) noexcept
{
    return PutCell(
        iCellID, [&](CCellValue& v, bool& changed) { return v.PutDouble(value, changed); },
        [&](_IData* data) { return data->put_Double(value); });
}

HRESULT CLine::PutCellString(int iCellID, BSTR value) noexcept
{
    // The text data type takes the units before the first null.
    const std::u16string_view text(value ? value : u"", kv::StrLen(value));
    return PutCell(
        iCellID, [&](CCellValue& v, bool& changed) { return v.PutString(text, changed); },
        [&](_IData* data) { return data->put_String(value); });
}

HRESULT CLine::PutCellDate(int iCellID, const SYSTEMTIME* pValue) noexcept
{
    if (!pValue)
        return E_INVALIDARG;
    return PutCell(
        iCellID, [&](CCellValue& v, bool& changed) { return v.PutDate(*pValue, changed); },
        [&](_IData* data) {
            kv::ComPtr<IDateTimeData> date;
            if (data->QueryInterface(IID_IDateTimeData, date.PutVoid()) != S_OK || !date)
                return E_FAIL;
            return date->SetValue(*pValue);
        });
}

HRESULT CLine::PutCellGuid(int iCellID, const GUID* pValue) noexcept
{
    if (!pValue)
        return E_INVALIDARG;
    return PutCell(
        iCellID, [&](CCellValue& v, bool& changed) { return v.PutGuid(*pValue, changed); },
        [&](_IData* data) {
            kv::ComPtr<IGuidData> guid;
            if (data->QueryInterface(IID_IGuidData, guid.PutVoid()) != S_OK || !guid)
                return E_FAIL;
            return guid->SetGUID(*pValue);
        });
}

HRESULT CLine::ReadCellStamps(const int* piCellIDs, UINT count, uint64_t* pLineStamp,
                              IDataChangeCount** ppCounters) noexcept
{
    if ((count && (!piCellIDs || !ppCounters)) || !pLineStamp)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) {
        ppCounters[i] = nullptr;
        const int at = CellPosition(piCellIDs[i]);
        const SLineCell* cell = at < 0 ? nullptr : &Cells()[size_t(at)];
        // A held value (or an unmade object's form) changes only through the
        // line, which takes a new stamp then (but for a date's writes); an
        // object counts its own changes.
        HRESULT hr = S_OK;
        if (!cell || (!cell->Data() && cell->value.Kind() == CellValueKind::DateTime))
            hr = S_FALSE;
        else if (_IData* data = cell->Data();
                 data && (data->QueryInterface(IID_IDataChangeCount, reinterpret_cast<void**>(&ppCounters[i])) != S_OK ||
                          !ppCounters[i]))
            hr = S_FALSE;
        if (hr != S_OK) {
            for (UINT k = 0; k <= i; ++k)
                if (ppCounters[k]) {
                    ppCounters[k]->Release();
                    ppCounters[k] = nullptr;
                }
            return hr;
        }
    }
    if (!m_nCellsStamp)
        m_nCellsStamp = kv::TakeSerial(kv::SharedSerial::LineCells);
    *pLineStamp = m_nCellsStamp;
    return S_OK;
}

HRESULT CLine::ReadCellGuid(int iCellID, GUID* pValue) noexcept
{
    return ReadCell(
        iCellID, false, [&](const CCellValue& v) { return v.GetGuid(pValue); },
        [&](_IData* data) {
            kv::ComPtr<IGuidData> guid;
            if (data->QueryInterface(IID_IGuidData, guid.PutVoid()) != S_OK || !guid)
                return E_NOTIMPL;
            return guid->GetGUID(pValue);
        });
}

HRESULT CLine::ReadCellString(int iCellID, BSTR* pbstrValue) noexcept
{
    return ReadCell(
        iCellID, true, [&](const CCellValue& v) { return v.GetString(pbstrValue); },
        [&](_IData* data) { return data->get_String(pbstrValue); });
}

HRESULT CLine::ViewObjectText(_IData* data, LPCOLESTR* ppszText, UINT* pcchText) noexcept
{
    kv::ComPtr<ITextView> view;
    if (data->QueryInterface(IID_ITextView, view.PutVoid()) != S_OK || !view)
        return E_NOTIMPL;
    return view->ViewText(ppszText, pcchText);
}

HRESULT CLine::ViewUnmadeCellText(size_t position, LPCOLESTR* ppszText, UINT* pcchText) noexcept
{
    KV_TRY(MakeCellObject(position));
    _IData* data = m_Cells[position].Data();
    return data ? ViewObjectText(data, ppszText, pcchText) : E_NOTIMPL;
}

HRESULT CLine::ViewCellString(int iCellID, LPCOLESTR* ppszText, UINT* pcchText) noexcept
{
    if (!ppszText || !pcchText)
        return E_INVALIDARG;
    const int at = CellPosition(iCellID);
    if (at < 0)
        return E_NOTIMPL;
    const SLineCell* cell = &Cells()[size_t(at)];
    if (cell->Data())
        return ViewObjectText(cell->Data(), ppszText, pcchText);
    // A value of another type (or none) reads through its object's conversion.
    std::u16string_view text;
    if (cell->value.ViewString(&text) != S_OK)
        return cell->value.Unmade() ? ViewUnmadeCellText(size_t(at), ppszText, pcchText)
                                    : E_NOTIMPL;
    *ppszText = text.empty() ? nullptr : text.data();
    *pcchText = UINT(text.size());
    return S_OK;
}

HRESULT CLine::FindCellID(LPCOLESTR pszName, int* piCellID) noexcept
{
    if (!pszName || !piCellID)
        return E_INVALIDARG;
    std::u16string_view name(pszName);
    for (size_t i = 0; i < m_Cells.size(); ++i) {
        const CCellKey& key = CellKey(i);
        if (kv::EqualsNoCase(key.Name(), name)) {
            *piCellID = key.Id();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CLine::GetCellByName(BSTR bstrName, ICell** ppCell) noexcept
{
    if (!bstrName || !ppCell)
        return E_INVALIDARG;
    *ppCell = nullptr;
    std::u16string_view name(bstrName, SysStringLen(bstrName));
    for (size_t i = 0; i < m_Cells.size(); ++i) {
        if (!kv::EqualsNoCase(CellKey(i).Name(), name))
            continue;
        HRESULT hr = MakeCellObject(i);
        if (FAILED(hr))
            return hr;
        return common::Guarded([&] {
            return kv::CreateInstance<CCellInfo>(IID_ICell, reinterpret_cast<void**>(ppCell), AsDispatch(),
                                                 CellKey(i), m_Cells[i]);
        });
    }
    return E_INVALIDARG;
}

// ---------------------------------------------------------------------------
// Scripts

HRESULT CLine::ExecuteScript(BSTR bstrName) noexcept
{
    std::u16string_view name(bstrName ? bstrName : u"", bstrName ? SysStringLen(bstrName) : 0);
    const SLineScript* script = nullptr;
    for (const SLineScript& s : Scripts())
        if (s.name.View() == name) {
            script = &s;
            break;
        }
    if (!script)
        return S_FALSE;
    if (script->text.IsEmpty())
        return S_OK;
    // Script texts come from line types and plan files. A real script engine
    // would need a trust decision about their origin before running them;
    // the host's script host here runs nothing.
    CLSID clsid{};
    kv::ComPtr<IScriptHost> host;
    if (FAILED(CLSIDFromProgID(u"Quillet.ScriptHost", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IScriptHost::iid, host.PutVoid())) || !host)
        return S_OK;
    kv::Bstr text = script->text;  // the script may change this line's script list
    host->SetLanguage(kv::Bstr(u"VBScript"));
    host->AddNamedItem(kv::Bstr(u"Line"), AsDispatch());
    host->Initialize();
    host->AddScriptText(text);
    host->Run();
    return S_OK;
}

// ---------------------------------------------------------------------------
// _ILine

HRESULT CLine::get_Cells(_ICells** ppCells) noexcept
{
    if (!ppCells)
        return E_POINTER;
    // The collection hands out the data objects: every cell gets its own.
    for (size_t i = 0; i < m_Cells.size(); ++i)
        if (HRESULT hr = MakeCellObject(i); FAILED(hr))
            return hr;
    return common::Guarded([&] {
        // Copied by position: a stored cell stays where it is (CLineCells).
        std::vector<SLineCell> copies;
        copies.reserve(m_Cells.size());
        for (size_t i = 0; i < m_Cells.size(); ++i)
            copies.push_back(Cells()[i]);
        return kv::CreateInstance<CCellColl>(IID__ICells, reinterpret_cast<void**>(ppCells), AsDispatch(), m_Layout,
                                             std::move(copies));
    });
}

HRESULT CLine::get_TypeName(BSTR* pbstrName) noexcept
{
    if (!pbstrName)
        return E_POINTER;
    return GetTypeName(pbstrName);
}

HRESULT CLine::get_Parent(IDispatch** ppParent) noexcept
{
    if (!ppParent)
        return E_POINTER;
    *ppParent = nullptr;
    kv::ComPtr<IUnknown> host;
    GetHost(&host);
    if (!host || host->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppParent)) != S_OK)
        return E_FAIL;
    return S_OK;
}

// ---------------------------------------------------------------------------
// ISpecifyPropertyPages

HRESULT CLine::GetPages(CAUUID* pPages) noexcept
{
    if (!pPages)
        return E_INVALIDARG;
    if (pPages->cElems)
        CoTaskMemFree(pPages->pElems);
    *pPages = {};
    return common::Guarded([&] {
        return common::CopyTypePages(common::ResolveTypePages(PropPages()), pPages);
    });
}

}  // namespace ostrel
