// ResourceMapData: the resource records of a job as the cost distribution
// copies them into a base-plan line, in the order they were added.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"

#include <cstring>

namespace kvres {

namespace {

// Slots 0 and 1 hold start and finish; segment i holds 2 + 2 * i and 3 + 2 * i, so segment 1 sits
// in 4 and 5. The count is part of the stored format: with another number of segments, payloads
// already written no longer read back.
constexpr int kTimes = 2 + 2 * RESOURCE_MAP_SEGMENTS;
// The smallest stored record: the times, four empty texts, two doubles, three ints.
constexpr size_t kMinRecordBytes = kTimes * 16 + 4 * 4 + 2 * 8 + 3 * 4;
// Checked both when a record is added and when a payload is read, so a list this object could
// build is not refused for its length on loading.
constexpr size_t kMaxRecords = 1u << 16;

// One record in the object's own form: the texts are copies, so it keeps no hold on the strings of
// the caller's RESOURCE_MAP_RECORD.
struct Resource {
    SYSTEMTIME times[kTimes]{};  // start, finish, then the segment pairs
    std::u16string code, name, unit, price;
    double quantityPerMinute = 0;
    int profile = -1;
    int daysMoved = 0;
    int charging = 0;
    double amount = 0;

    bool operator==(const Resource& o) const
    {
        // SYSTEMTIME is eight WORDs without padding, so comparing bytes compares exactly the
        // fields. The doubles further down can use == because both ways in, AddResource and Read,
        // refuse NaN, which would make a record differ from itself.
        for (int i = 0; i < kTimes; ++i)
            if (std::memcmp(&times[i], &o.times[i], sizeof(SYSTEMTIME)) != 0)
                return false;
        return code == o.code && name == o.name && unit == o.unit && price == o.price &&
               quantityPerMinute == o.quantityPerMinute && profile == o.profile && daysMoved == o.daysMoved &&
               charging == o.charging && amount == o.amount;
    }
};

struct MapState {
    std::vector<Resource> records;

    // The order and width of the fields here are the format: Read takes them back in the same
    // sequence, and kMinRecordBytes counts them. A change to one has to be made in all three.
    void Write(ByteWriter& w) const
    {
        w.U32(uint32_t(records.size()));
        for (const Resource& r : records) {
            for (const SYSTEMTIME& t : r.times)
                w.Time(t);
            w.Text(r.code);
            w.Text(r.name);
            w.Text(r.unit);
            w.Text(r.price);
            w.F64(r.quantityPerMinute);
            w.I32(r.profile);
            w.I32(r.daysMoved);
            w.I32(r.charging);
            w.F64(r.amount);
        }
    }
    bool Read(ByteReader& in)
    {
        uint32_t n;
        // Count refuses a number of records that the remaining bytes could not hold at their
        // smallest size, so a damaged count fails here instead of making the resize below ask for
        // a huge block.
        if (!in.Count(n, kMinRecordBytes) || n > kMaxRecords)
            return false;
        // A failure further on leaves half-filled records behind, which does no harm to the
        // object: Parse reads into a fresh state and takes it over when everything has been read.
        records.resize(n);
        for (Resource& r : records) {
            for (SYSTEMTIME& t : r.times)
                if (!in.Time(t))
                    return false;
            int32_t profile, moved, charging;
            if (!in.Text(r.code) || !in.Text(r.name) || !in.Text(r.unit) || !in.Text(r.price) ||
                !in.F64(r.quantityPerMinute) || !in.I32(profile) || !in.I32(moved) || !in.I32(charging) ||
                !in.F64(r.amount))
                return false;
            r.profile = profile;
            r.daysMoved = moved;
            r.charging = charging;
        }
        return true;
    }
    bool operator==(const MapState&) const = default;
};

// Takes the length from the BSTR itself, so embedded zero characters survive; a null BSTR, which
// stands for an empty string, gives an empty text.
std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

class CResourceMapData : public CResourceData<CResourceMapData, MapState, IResourceMap, IData> {
public:
    static constexpr const CLSID& kClsid = CLSID_ResourceMapData;
    static constexpr int kTypeID = DT_RESOURCE_MAP;
    static constexpr const char16_t* kTypeName = u"ResourceMap";
    static constexpr bool kNumberIsCount = true;
    double Number() const noexcept { return double(m_state.records.size()); }

    HRESULT Clear() noexcept override
    {
        return Edit([](MapState& s) {
            // S_FALSE tells Edit that nothing changed: the caller still gets S_OK, but no undo
            // mark is set and the holder is not told.
            if (s.records.empty())
                return S_FALSE;
            s.records.clear();
            return S_OK;
        });
    }
    HRESULT AddResource(RESOURCE_MAP_RECORD rec, RESOURCE_MAP_AMOUNT amount) noexcept override
    {
        // ByteReader::F64 refuses infinities and NaN, so a single such number let in here would
        // make the whole saved list unreadable.
        if (!std::isfinite(rec.quantityPerMinute) || !std::isfinite(amount.amount))
            return E_INVALIDARG;
        return Edit([&](MapState& s) {
            if (s.records.size() >= kMaxRecords)
                return E_OUTOFMEMORY;
            // Built completely before it joins the list: if copying a text runs out of memory, the
            // exception ends in Edit and the list is as it was.
            Resource r;
            r.times[0] = rec.start;
            r.times[1] = rec.finish;
            for (int i = 0; i < RESOURCE_MAP_SEGMENTS; ++i) {
                r.times[2 + 2 * i] = rec.segments[i][0];
                r.times[3 + 2 * i] = rec.segments[i][1];
            }
            r.code = TextOf(rec.Code);
            r.name = TextOf(rec.Name);
            r.unit = TextOf(rec.Unit);
            r.price = TextOf(rec.Price);
            r.quantityPerMinute = rec.quantityPerMinute;
            r.profile = rec.profile;
            r.daysMoved = rec.daysMoved;
            r.charging = rec.charging;
            r.amount = amount.amount;
            s.records.push_back(std::move(r));
            return S_OK;
        });
    }
    HRESULT GetCount(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = int(m_state.records.size());
        return S_OK;
    }
    // Copies one record out. The outputs are cleared before the index is checked, so a bad index
    // leaves an empty record and a zero amount. On success the four strings belong to the caller,
    // who frees them; `amount` may be null.
    HRESULT GetResource(int index, RESOURCE_MAP_RECORD* out, double* amount) noexcept override
    {
        if (!out)
            return E_INVALIDARG;
        *out = RESOURCE_MAP_RECORD{};
        if (amount)
            *amount = 0;
        if (index < 0 || size_t(index) >= m_state.records.size())
            return E_INVALIDARG;
        const Resource& r = m_state.records[size_t(index)];
        // All four strings are made before any is handed out, so a failure midway leaves no
        // pointer in `out`. An empty text still gives a non-null BSTR, hence null here means out
        // of memory.
        BSTR texts[4] = {Alloc(r.code), Alloc(r.name), Alloc(r.unit), Alloc(r.price)};
        for (BSTR t : texts) {
            if (!t) {
                // Frees the ones that were made; SysFreeString ignores the null ones.
                for (BSTR f : texts)
                    SysFreeString(f);
                return E_OUTOFMEMORY;
            }
        }
        out->start = r.times[0];
        out->finish = r.times[1];
        for (int i = 0; i < RESOURCE_MAP_SEGMENTS; ++i) {
            out->segments[i][0] = r.times[2 + 2 * i];
            out->segments[i][1] = r.times[3 + 2 * i];
        }
        out->Code = texts[0];
        out->Name = texts[1];
        out->Unit = texts[2];
        out->Price = texts[3];
        out->quantityPerMinute = r.quantityPerMinute;
        out->profile = r.profile;
        out->daysMoved = r.daysMoved;
        out->charging = r.charging;
        if (amount)
            *amount = r.amount;
        return S_OK;
    }

protected:
    // Protected, so outside code cannot delete the object directly and has to go through Release.
    ~CResourceMapData() override = default;

private:
    static BSTR Alloc(const std::u16string& s) noexcept { return SysAllocStringLen(s.data(), UINT(s.size())); }
};

}  // namespace

HRESULT ResourceMapClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CResourceMapData>(riid, ppv);
}

}  // namespace kvres
