// CTimeDivisionData: a data object whose content is a CTimeDivisionList.
//
// The stored mode is taken back on Load and LoadUndo: a value saved in
// relative mode must not come back as calendar dates. A count read from a
// stream or an undo record reserves room for at most kReserveLimit periods up
// front; the periods are read one by one until the count or the first failing
// read.
#include "recalc/TimeDivisionData.h"

#include "helpers/Numeric.h"
#include "recalc/TimeDivisionSweep.h"

#include "common/ByteIO.h"
#include "common/DataObject.h"
#include "common/NumberText.h"
#include "idl/Host.h"

#include <kvcom/dispatch.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <typeinfo>
#include <utility>

namespace osgard {

namespace {

constexpr int32_t kStreamVersion = 1;
constexpr uint8_t kUndoVersion = 1;

constexpr size_t kPeriodBytes = 40;
// The most periods a stored count reserves room for before they are read.
constexpr size_t kReserveLimit = 65536;

// A period as its 40 stored bytes: the two times field by field, then the
// value's bits (as they are: a stored value is taken back unchecked).
void EncodePeriod(const STimeDivision& d, uint8_t out[kPeriodBytes])
{
    common::ByteWriter w(out, kPeriodBytes);
    w.Time(d.stBegin);
    w.Time(d.stEnd);
    w.F64(d.dblValue);
}

// The stored fields are little-endian WORDs in SYSTEMTIME's own order and the
// value's bits, so each is taken whole (a plan reads a period for every day
// of every divided job).
STimeDivision DecodePeriod(const uint8_t in[40])
{
    static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(double) == 8 && std::endian::native == std::endian::little);
    STimeDivision d{};
    std::memcpy(&d.stBegin, in, 16);
    std::memcpy(&d.stEnd, in + 16, 16);
    std::memcpy(&d.dblValue, in + 32, 8);
    return d;
}

using common::Guarded;

}  // namespace

struct CTimeDivisionSumStart::SState {
    bool absolute = true;                // the mode of the value summed into
    std::vector<STimeDivision> periods;  // the first objects' periods, one object after another
    std::vector<size_t> counts;          // how many periods each of them gave
    CTimeDivisionList list;              // the sum after them
    bool changed = false;                // whether an Add among them took
};

namespace {

class CTimeDivisionData final
    : public kv::ComImpl<CTimeDivisionData, _ITimeDivisionData, ITimeDivisionData, IPersistUndo> {
public:
    // The data type, as its class object tells it.
    static constexpr int kTypeID = kTimeDivisionTypeID;
    static constexpr const char16_t* kTypeName = kTimeDivisionTypeName;

    // --- _IData
    HRESULT get_Value(VARIANT* v) noexcept override
    {
        if (!v)
            return E_INVALIDARG;
        VariantInit(v);
        v->vt = VT_DISPATCH;
        v->pdispVal = static_cast<_ITimeDivisionData*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT put_Value(VARIANT v) noexcept override
    {
        if (v.vt != VT_DISPATCH)
            return E_INVALIDARG;
        if (!v.pdispVal)
            return E_POINTER;
        kv::ComPtr<ITimeDivisionData> src;
        if (v.pdispVal->QueryInterface(ITimeDivisionData::iid, src.PutVoid()) != S_OK || !src)
            return E_POINTER;
        kv::ComPtr<_IData> srcData;
        v.pdispVal->QueryInterface(_IData::iid, srcData.PutVoid());
        VARIANT_BOOL same = VARIANT_FALSE;
        if (srcData && SUCCEEDED(IsEqual(srcData, &same)) && same == VARIANT_TRUE)
            return S_OK;
        return Guarded([&] {
            int mode = 1, count = 0;
            HRESULT hr = src->GetMode(&mode);
            if (FAILED(hr) || FAILED(hr = src->GetSize(&count)))
                return hr;
            std::vector<STimeDivision> copy;
            copy.reserve(size_t(std::max(count, 0)));
            for (int k = 0; k < count; ++k) {
                STimeDivision d{};
                if (FAILED(hr = src->Get(k, &d)))
                    return hr;
                copy.push_back(d);
            }
            m_mode = mode ? 1 : 0;
            m_list.Assign(std::move(copy));
            Changed();
            return S_OK;
        });
    }
    HRESULT get_Int(int* v) noexcept override { return common::Out(v, 0); }
    HRESULT put_Int(int) noexcept override { return S_OK; }
    HRESULT get_Double(double* v) noexcept override { return common::Out(v, m_list.Total()); }
    HRESULT put_Double(double) noexcept override { return S_OK; }
    HRESULT get_String(BSTR* v) noexcept override
    {
        if (!v)
            return E_POINTER;
        return Guarded([&] {
            std::u16string text = common::FixedNumberText(RoundTo(m_list.Total(), 6), 6);
            while (text.size() > 1 && text.back() == u'0')
                text.pop_back();
            if (text.size() > 1 && (text.back() == u'.' || text.back() == u','))
                text.pop_back();
            *v = SysAllocStringLen(text.data(), UINT(text.size()));
            return *v ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT put_String(BSTR) noexcept override { return S_OK; }
    HRESULT get_type(int* v) noexcept override { return common::Out(v, kTypeID); }
    HRESULT IsEqual(_IData* other, VARIANT_BOOL* result) noexcept override
    {
        if (result)
            *result = VARIANT_FALSE;
        if (!other || !result)
            return E_INVALIDARG;
        int type = 0;
        HRESULT hr = other->get_type(&type);
        if (FAILED(hr))
            return hr;
        if (type != kTimeDivisionTypeID)
            return S_OK;
        kv::ComPtr<ITimeDivisionData> o;
        if (other->QueryInterface(ITimeDivisionData::iid, o.PutVoid()) != S_OK || !o)
            return S_OK;
        int mode = -1, count = -1;
        if (FAILED(o->GetMode(&mode)) || FAILED(o->GetSize(&count)) || mode != m_mode ||
            count != int(m_list.Periods().size()))
            return S_OK;
        for (int k = 0; k < count; ++k) {
            STimeDivision d{};
            const STimeDivision& mine = m_list.Periods()[size_t(k)];
            if (FAILED(o->Get(k, &d)) || d.dblValue != mine.dblValue ||
                std::memcmp(&d.stBegin, &mine.stBegin, sizeof(SYSTEMTIME)) != 0 ||
                std::memcmp(&d.stEnd, &mine.stEnd, sizeof(SYSTEMTIME)) != 0)
                return S_OK;
        }
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT CopyTo(_IData* target) noexcept override
    {
        if (!target)
            return E_INVALIDARG;
        int type = 0;
        if (FAILED(target->get_type(&type)) || type != kTimeDivisionTypeID)
            return E_INVALIDARG;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = static_cast<_ITimeDivisionData*>(this);
        return target->put_Value(v);
    }
    HRESULT Clone(_IData** out) noexcept override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        kv::ComPtr<_IData> copy;
        HRESULT hr = CreateTimeDivisionData(_IData::iid, copy.PutVoid());
        if (FAILED(hr))
            return hr;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = static_cast<_ITimeDivisionData*>(this);
        if (FAILED(hr = copy->put_Value(v)))
            return hr;
        *out = copy.Detach();
        return S_OK;
    }
    HRESULT ForceRecalc() noexcept override
    {
        TellSite();
        return S_OK;
    }

    // --- IData: the stream is an int32 version, then the content.
    HRESULT SetSite(IDataSite* site, ULONG cookie) noexcept override { return m_site.Set(site, cookie); }
    HRESULT GetClassID(GUID* id) noexcept override { return common::Out(id, CLSID_QMTimeDivisionData); }
    HRESULT Load(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        if (const HRESULT lent = LoadLent(s); lent != S_FALSE)
            return lent;
        int32_t version = 0;
        HRESULT hr = common::ReadLE32(s, version);
        if (FAILED(hr))
            return hr;
        if (version != kStreamVersion)
            return E_INVALIDARG;
        return Guarded([&] { return ReadContent(s, false); });
    }
    HRESULT Save(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        const uint8_t version[4] = {uint8_t(kStreamVersion), uint8_t(kStreamVersion >> 8),
                                    uint8_t(kStreamVersion >> 16), uint8_t(kStreamVersion >> 24)};
        return WriteContent(s, version);
    }

    // --- ITimeDivisionData
    HRESULT Set(STimeDivision* p) noexcept override
    {
        if (!p)
            return E_POINTER;
        return Change([&] { return m_list.Set(*p, m_mode != 0); });
    }
    HRESULT Add(STimeDivision* p) noexcept override
    {
        if (!p)
            return E_POINTER;
        return Change([&] { return m_list.Add(*p, m_mode != 0); });
    }
    // Add of each period of each of `from` in turn (a period that fails is
    // left out), with one notice for them all. Every one of `from` is an
    // object of this class other than this one.
    void AddEach(std::span<ITimeDivisionData* const> from) noexcept
    {
        bool changed = false;
        for (ITimeDivisionData* source : from) {
            const CTimeDivisionList& list = static_cast<CTimeDivisionData*>(source)->m_list;
            for (size_t i = 0; i < list.Periods().size(); ++i)
                changed = SUCCEEDED(Guarded([&] { return m_list.AddFrom(list, i, m_mode != 0); })) || changed;
        }
        if (changed)
            Changed();
    }
    // AddEach into a cleared list, going on from the list `start` keeps
    // where its first objects give the periods it holds; `start` then keeps
    // this sum's first `keepAt` objects (AddTimeDivisions with a start).
    void AddEachFrom(std::span<ITimeDivisionData* const> from, std::unique_ptr<CTimeDivisionSumStart::SState>& start,
                     size_t keepAt) noexcept
    {
        using SState = CTimeDivisionSumStart::SState;
        auto periodsOf = [&](size_t k) -> const std::vector<STimeDivision>& {
            return static_cast<CTimeDivisionData*>(from[k])->m_list.Periods();
        };
        const bool absolute = m_mode != 0, cleared = m_list.Cleared();
        size_t first = 0;
        bool changed = false;
        if (start && cleared && start->absolute == absolute && start->counts.size() <= from.size()) {
            bool same = true;
            size_t at = 0;
            for (size_t k = 0; same && k < start->counts.size(); ++k) {
                const std::vector<STimeDivision>& periods = periodsOf(k);
                same = periods.size() == start->counts[k] &&
                       (periods.empty() || std::memcmp(periods.data(), start->periods.data() + at,
                                                       periods.size() * sizeof(STimeDivision)) == 0);
                at += start->counts[k];
            }
            if (same && SUCCEEDED(Guarded([&] {
                    CTimeDivisionList kept = start->list;
                    m_list = std::move(kept);
                    return S_OK;
                }))) {
                first = start->counts.size();
                changed = start->changed;
            }
        }
        // A start kept at `first` is this sum's own start at `keepAt` too.
        const bool own = first > 0 && keepAt == first;
        const bool keep = !own && cleared && keepAt > 0 && keepAt >= first && keepAt <= from.size();
        if (!own && !keep)
            start.reset();
        // No Add so far failed other than for its period.
        bool clean = true;
        auto keepHere = [&] {
            if (!clean) {
                start.reset();
                return;
            }
            try {
                std::unique_ptr<SState> state = first > 0 ? std::move(start) : std::make_unique<SState>();
                for (size_t k = state->counts.size(); k < keepAt; ++k) {
                    const std::vector<STimeDivision>& periods = periodsOf(k);
                    state->periods.insert(state->periods.end(), periods.begin(), periods.end());
                    state->counts.push_back(periods.size());
                }
                state->list = m_list;
                state->absolute = absolute;
                state->changed = changed;
                start = std::move(state);
            } catch (...) {
                start.reset();
            }
        };
        for (size_t k = first; k < from.size(); ++k) {
            if (keep && k == keepAt)
                keepHere();
            const CTimeDivisionList& list = static_cast<CTimeDivisionData*>(from[k])->m_list;
            for (size_t i = 0; i < list.Periods().size(); ++i) {
                const HRESULT hr = Guarded([&] { return m_list.AddFrom(list, i, absolute); });
                changed = SUCCEEDED(hr) || changed;
                clean = clean && (SUCCEEDED(hr) || hr == E_INVALIDARG);
            }
        }
        if (keep && keepAt == from.size())
            keepHere();
        if (changed)
            Changed();
    }
    HRESULT Get(int index, STimeDivision* p) noexcept override
    {
        if (!p)
            return E_POINTER;
        if (index < 0 || size_t(index) >= m_list.Periods().size())
            return E_INVALIDARG;
        *p = m_list.Periods()[size_t(index)];
        return S_OK;
    }
    HRESULT GetSize(int* size) noexcept override
    {
        if (!size)
            return E_POINTER;
        *size = int(m_list.Periods().size());
        return S_OK;
    }
    HRESULT SetMode(int absolute) noexcept override
    {
        int mode = absolute ? 1 : 0;
        if (mode != m_mode)
            m_list.Clear();
        m_mode = mode;
        Changed();
        return S_OK;
    }
    // What GetMode and Get of each index answer, in place.
    void View(int& mode, std::span<const STimeDivision>& periods) const noexcept
    {
        mode = m_mode;
        periods = m_list.Periods();
    }
    HRESULT GetMode(int* mode) noexcept override
    {
        if (!mode)
            return E_POINTER;
        *mode = m_mode;
        return S_OK;
    }
    HRESULT Clear() noexcept override
    {
        m_list.Clear();
        Changed();
        return S_OK;
    }
    // Clear, then Set of `p`, with one notice: Clear tells its site whatever
    // Set then does.
    void ClearAndSet(const STimeDivision& p) noexcept
    {
        if (FAILED(Guarded([&] { return m_list.ClearAndSet(p, m_mode != 0); })))
            m_list.Clear();
        Changed();
    }

    // --- IPersistUndo (GetClassID is shared with IData): the record is a
    // version byte, then the content as in the stream.
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override { return m_undo.GetID(buffer, id); }
    HRESULT SetUndoID(int id) noexcept override { return m_undo.SetID(id); }
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override
    {
        // A record cut short cannot be loaded back faithfully: a failed
        // write is reported and the object stays marked modified, so that it
        // is written again.
        return m_undo.Save(buffer, flags, [&](IUndoBuffer* record) {
            return WriteContent(record, std::span<const uint8_t>(&kUndoVersion, 1));
        });
    }
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override
    {
        return m_undo.Load(storage, flags, [&](IUndoBuffer* record) {
            uint8_t version = 0;
            HRESULT hr = common::ReadExact(record, &version, 1);
            if (FAILED(hr))
                return hr;
            if (version != kUndoVersion)
                return E_INVALIDARG;
            if (FAILED(hr = ReadContent(record, true)))
                return hr;
            m_undo.modified = false;
            return S_OK;
        });
    }

    static std::span<const kv::DispMember> DispTable()
    {
        using C = CTimeDivisionData;
        static const kv::DispMember table[] = {
            kv::DispGet<C, &C::get_Value>(DISPID_IDATA_VALUE, u"Value"),
            kv::DispPut<C, &C::put_Value>(DISPID_IDATA_VALUE, u"Value"),
            kv::DispGet<C, &C::get_Int>(DISPID_IDATA_INT, u"Int"),
            kv::DispPut<C, &C::put_Int>(DISPID_IDATA_INT, u"Int"),
            kv::DispGet<C, &C::get_Double>(DISPID_IDATA_DOUBLE, u"Double"),
            kv::DispPut<C, &C::put_Double>(DISPID_IDATA_DOUBLE, u"Double"),
            kv::DispGet<C, &C::get_String>(DISPID_IDATA_STRING, u"String"),
            kv::DispPut<C, &C::put_String>(DISPID_IDATA_STRING, u"String"),
            kv::DispGet<C, &C::get_type>(DISPID_IDATA_TYPE, u"type"),
            kv::DispMethodRet<C, &C::IsEqual>(DISPID_IDATA_ISEQUAL, u"IsEqual"),
            kv::DispMethod<C, &C::CopyTo>(DISPID_IDATA_COPYTO, u"CopyTo"),
            kv::DispMethodRet<C, &C::Clone>(DISPID_IDATA_CLONE, u"Clone"),
            kv::DispMethod<C, &C::ForceRecalc>(DISPID_IDATA_FORCERECALC, u"ForceRecalc"),
        };
        return table;
    }

protected:
    ~CTimeDivisionData() override = default;

private:
    // The content of the stream and of the undo record after the version
    // each writes its own way: period count and mode (int32 each), then the
    // periods of 40 bytes. Written in pieces of up to kPieceBytes.
    template <class Sink>
    HRESULT WriteContent(Sink* s, std::span<const uint8_t> version) noexcept
    {
        constexpr size_t kPieceBytes = 1024;
        uint8_t piece[kPieceBytes];
        common::ByteWriter head(piece, sizeof piece);
        head.Raw(version.data(), version.size());
        head.U32(uint32_t(m_list.Periods().size()));
        head.U32(uint32_t(m_mode));
        size_t used = head.Position();
        for (const STimeDivision& d : m_list.Periods()) {
            if (sizeof piece - used < kPeriodBytes) {
                KV_TRY(common::WriteExact(s, piece, ULONG(used)));
                used = 0;
            }
            EncodePeriod(d, piece + used);
            used += kPeriodBytes;
        }
        return common::WriteExact(s, piece, ULONG(used));
    }

    // Load's stream form taken from the bytes the stream lends, when they
    // hold all of it in this version (a plan's divided jobs each read one):
    // one call for the lot instead of a read per period. S_FALSE, nothing
    // taken, for anything else, which Load then reads field by field.
    HRESULT LoadLent(IStream* s) noexcept
    {
        constexpr size_t kHead = 3 * 4;
        kv::ComPtr<common::IStreamBytes> lender;
        const uint8_t* p = nullptr;
        ULONG n = 0;
        if (s->QueryInterface(common::IStreamBytes::iid, lender.PutVoid()) != S_OK ||
            FAILED(lender->Peek(common::IStreamBytes::kMostPeeked, &p, &n)) || !p || n < kHead)
            return S_FALSE;
        int32_t version = 0, count = 0, mode = 0;
        std::memcpy(&version, p, 4);
        std::memcpy(&count, p + 4, 4);
        std::memcpy(&mode, p + 8, 4);
        if (version != kStreamVersion || count < 0 || size_t(count) > (n - kHead) / kPeriodBytes)
            return S_FALSE;
        const HRESULT hr = Guarded([&] {
            m_list.Clear();
            m_mode = mode ? 1 : 0;
            m_undo.modified = true;
            m_list.Reserve(size_t(count));
            for (int32_t k = 0; k < count; ++k)
                m_list.Append(DecodePeriod(p + kHead + size_t(k) * kPeriodBytes));
            return S_OK;
        });
        if (SUCCEEDED(hr))
            lender->Advance(ULONG(kHead + size_t(count) * kPeriodBytes));
        return hr;
    }

    // Reads the content into this object, marking it modified once the old
    // periods are gone. The count reserves room only up to kReserveLimit: the
    // periods are read one by one. A failing period read is answered, or with
    // keepShort ends the list there.
    template <class Source>
    HRESULT ReadContent(Source* s, bool keepShort)
    {
        int32_t count = 0, mode = 0;
        HRESULT hr = common::ReadLE32(s, count);
        if (FAILED(hr) || FAILED(hr = common::ReadLE32(s, mode)))
            return hr;
        if (count < 0)
            return STG_E_DOCFILECORRUPT;
        m_list.Clear();
        m_mode = mode ? 1 : 0;
        m_undo.modified = true;
        // Room for the periods counted, so that none is left spare, but never
        // more up front than kReserveLimit: a count that overstates what
        // follows costs no more than that.
        m_list.Reserve(std::min(size_t(count), kReserveLimit));
        for (int32_t k = 0; k < count; ++k) {
            uint8_t rec[40];
            if (FAILED(hr = common::ReadExact(s, rec, 40)))
                return keepShort ? S_OK : hr;
            m_list.Append(DecodePeriod(rec));
        }
        return S_OK;
    }

    template <class F>
    HRESULT Change(F&& f) noexcept
    {
        HRESULT hr = Guarded(f);
        if (FAILED(hr))
            return hr;
        Changed();
        return S_OK;
    }
    void Changed()
    {
        m_undo.modified = true;
        TellSite();
    }
    void TellSite() { m_site.Tell(static_cast<_ITimeDivisionData*>(this)); }

    // The mode first: it fills the room the reference count leaves before
    // the site, and the object takes 112 bytes.
    int m_mode = 1;
    common::DataSite m_site;
    common::UndoSlot m_undo;
    CTimeDivisionList m_list;
};

// A value is held in every resource line's spending cell: its fixed part stays
// within 112 bytes, the heap's 128-byte block.
static_assert(sizeof(CTimeDivisionData) <= 112);

}  // namespace

HRESULT GetTimeDivisionClassObject(REFIID riid, void** ppv) noexcept
{
    return common::DataClassObject<CTimeDivisionData>(riid, ppv);
}

HRESULT CreateTimeDivisionData(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<CTimeDivisionData>(riid, ppv);
}

CTimeDivisionSumStart::CTimeDivisionSumStart() noexcept = default;
CTimeDivisionSumStart::~CTimeDivisionSumStart() = default;
CTimeDivisionSumStart::CTimeDivisionSumStart(CTimeDivisionSumStart&&) noexcept = default;
CTimeDivisionSumStart& CTimeDivisionSumStart::operator=(CTimeDivisionSumStart&&) noexcept = default;

void CTimeDivisionSumStart::Drop() noexcept
{
    m_pState.reset();
}

size_t CTimeDivisionSumStart::Objects() const noexcept
{
    return m_pState ? m_pState->counts.size() : 0;
}

namespace {

// `p` as an object of this library, null where it is none. The class is
// final and known only here, so an object is one exactly when its dynamic
// type is the class: a look at the type, where a dynamic_cast walks the
// interfaces' hierarchy for each object of a sum.
CTimeDivisionData* OwnObject(ITimeDivisionData* p) noexcept
{
    return p && typeid(*p) == typeid(CTimeDivisionData) ? static_cast<CTimeDivisionData*>(p) : nullptr;
}

// The target as an object of this library, where it and every one of `from`
// (none the target itself) are: their periods are then reached directly.
CTimeDivisionData* DirectTarget(ITimeDivisionData* to, std::span<ITimeDivisionData* const> from) noexcept
{
    auto* target = OwnObject(to);
    for (ITimeDivisionData* source : from)
        if (!target || !source || source == to || !OwnObject(source))
            return nullptr;
    return target;
}

}  // namespace

bool ViewTimeDivision(ITimeDivisionData* td, int& mode, std::span<const STimeDivision>& periods) noexcept
{
    const CTimeDivisionData* own = OwnObject(td);
    if (!own)
        return false;
    own->View(mode, periods);
    return true;
}

void ClearAndSetTimeDivision(ITimeDivisionData* to, STimeDivision period) noexcept
{
    if (!to)
        return;
    if (auto* target = OwnObject(to)) {
        target->ClearAndSet(period);
        return;
    }
    to->Clear();
    to->Set(&period);
}

void AddTimeDivisions(ITimeDivisionData* to, std::span<ITimeDivisionData* const> from, CTimeDivisionSumStart& start,
                      size_t keepAt) noexcept
{
    if (CTimeDivisionData* target = DirectTarget(to, from)) {
        target->AddEachFrom(from, start.m_pState, keepAt);
        return;
    }
    start.Drop();
    AddTimeDivisions(to, from);
}

void AddTimeDivisions(ITimeDivisionData* to, std::span<ITimeDivisionData* const> from) noexcept
{
    if (!to)
        return;
    // Objects of this library are reached directly; any other through its interface.
    auto* target = OwnObject(to);
    bool direct = target != nullptr;
    for (ITimeDivisionData* source : from)
        direct = direct && source && source != to && OwnObject(source);
    if (direct) {
        target->AddEach(from);
        return;
    }
    for (ITimeDivisionData* source : from) {
        int size = 0;
        if (source)
            source->GetSize(&size);
        for (int i = 0; i < size; ++i) {
            STimeDivision seg{};
            if (SUCCEEDED(source->Get(i, &seg)))
                to->Add(&seg);
        }
    }
}

}  // namespace osgard
