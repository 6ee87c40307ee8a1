// DaysCostDistributionData: a value per working day, in the order the cost
// distribution adds them. Held inline by job lines, so its stream delimits
// itself.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"

#include <bit>
#include <cstring>
#include <memory>
#include <span>

namespace kvres {

namespace {

// A job of a few centuries of working days is already absurd.
constexpr size_t kMaxDays = 1u << 22;

bool SameBits(double a, double b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

// The values of the days. A cost spread evenly gives every day the same
// value: such a run is held as that value and the count, with no block at
// all; any other run as a block of its values (exactly as many when read,
// doubled as they are added), whose room is written before them. Equal means
// equal bits, so that a run reads back and saves exactly as it was given.
// Sixteen bytes: a plan holds a few of these per resource of every job.
class CDayValues {
public:
    CDayValues() noexcept { m_one = 0; }
    CDayValues(const CDayValues& o) : CDayValues()
    {
        if (o.Many()) {
            Grow(o.size(), o);
            m_size = o.m_size;
        } else {
            m_one = o.m_one;
            m_size = o.m_size;
        }
    }
    CDayValues(CDayValues&& o) noexcept : m_size(o.m_size)
    {
        std::memcpy(&m_one, &o.m_one, sizeof m_one);
        o.m_one = 0;
        o.m_size = 0;
    }
    CDayValues& operator=(const CDayValues& o)
    {
        if (this != &o)
            *this = CDayValues(o);
        return *this;
    }
    CDayValues& operator=(CDayValues&& o) noexcept
    {
        if (this != &o) {
            clear();
            std::memcpy(&m_one, &o.m_one, sizeof m_one);
            m_size = o.m_size;
            o.m_one = 0;
            o.m_size = 0;
        }
        return *this;
    }
    ~CDayValues() { clear(); }

    size_t size() const noexcept { return m_size & ~kManyBit; }
    bool empty() const noexcept { return size() == 0; }
    double operator[](size_t i) const noexcept { return Many() ? m_many[i] : m_one; }

    void clear() noexcept
    {
        if (Many())
            delete[] (m_many - 1);
        m_one = 0;
        m_size = 0;
    }
    void push_back(double v)
    {
        const size_t n = size();
        if (!Many() && (n == 0 || SameBits(v, m_one))) {
            m_one = v;
            ++m_size;
            return;
        }
        if (!Many() || n == Capacity())
            Grow(n < 4 ? 8 : n * 2, *this);
        m_many[n] = v;
        ++m_size;
    }
    void set(size_t i, double v)
    {
        if (!Many()) {
            if (SameBits(v, m_one))
                return;
            Grow(size(), *this);
        }
        m_many[i] = v;
    }
    // The n values `read` gives one by one (false when one is missing).
    template <class Read>
    bool Fill(uint32_t n, Read&& read)
    {
        clear();
        for (uint32_t i = 0; i < n; ++i) {
            double v;
            if (!read(v))
                return false;
            if (!Many() && i > 0 && !SameBits(v, m_one))
                Grow(n, *this);
            if (Many())
                m_many[i] = v;
            else
                m_one = v;
            m_size = (m_size & kManyBit) | (i + 1);
        }
        return true;
    }
    // The values laid out at `out` as eight little-endian bytes each, in order.
    void LayOut(uint8_t* out) const noexcept
    {
        static_assert(std::endian::native == std::endian::little);
        const size_t n = size();
        if (Many()) {
            std::memcpy(out, m_many, n * 8);
            return;
        }
        for (size_t i = 0; i < n; ++i)
            std::memcpy(out + i * 8, &m_one, 8);
    }
    double Sum() const noexcept
    {
        double total = 0;
        for (size_t i = 0, n = size(); i < n; ++i)
            total += (*this)[i];
        return total;
    }
    bool operator==(const CDayValues& o) const noexcept
    {
        if (size() != o.size())
            return false;
        for (size_t i = 0, n = size(); i < n; ++i)
            if (!((*this)[i] == o[i]))
                return false;
        return true;
    }

private:
    static constexpr uint32_t kManyBit = 1u << 31;

    bool Many() const noexcept { return (m_size & kManyBit) != 0; }
    size_t Capacity() const noexcept
    {
        uint64_t room;
        std::memcpy(&room, m_many - 1, sizeof room);
        return size_t(room);
    }
    // This object's values laid out in a new block of room for `capacity`
    // (at least as many as `from` holds), taken from `from`.
    void Grow(size_t capacity, const CDayValues& from)
    {
        const size_t n = from.size();
        double* block = new double[capacity + 1];
        const uint64_t room = capacity;
        std::memcpy(block, &room, sizeof room);
        for (size_t i = 0; i < n; ++i)
            block[i + 1] = from[i];
        if (&from == this)
            clear();
        m_many = block + 1;
        m_size = uint32_t(n) | kManyBit;
    }

    union {
        double m_one;      // every value, unless Many()
        double* m_many;    // the values, after their block's room
    };
    uint32_t m_size = 0;  // the count, and kManyBit when m_many holds them
};

struct DaysState {
    CDayValues values;

    void Write(ByteWriter& w) const
    {
        w.U32(uint32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            w.F64(values[i]);
    }
    // Write's bytes: the count and every day.
    size_t Bytes() const noexcept { return 4 + values.size() * 8; }
    // Write's bytes laid out at `out` when they fit in `room`: how many, else 0.
    size_t Lay(uint8_t* out, size_t room) const noexcept
    {
        const size_t n = values.size();
        if (room < 4 || (room - 4) / 8 < n)
            return 0;
        const uint32_t count = uint32_t(n);
        std::memcpy(out, &count, 4);
        values.LayOut(out + 4);
        return 4 + n * 8;
    }
    bool Read(ByteReader& r)
    {
        uint32_t n;
        if (!r.Count(n, 8) || n > kMaxDays)
            return false;
        return values.Fill(n, [&](double& v) { return r.F64(v); });
    }
    bool operator==(const DaysState&) const = default;
};

class CDaysCostDistributionData
    : public CResourceData<CDaysCostDistributionData, DaysState, IDaysCostDistribution, IData, IDaysValues> {
public:
    static constexpr const CLSID& kClsid = CLSID_DaysCostDistributionData;
    static constexpr int kTypeID = DT_DAYS_COST_DISTRIBUTION;
    static constexpr const char16_t* kTypeName = u"DaysCostDistribution";
    static constexpr bool kNumberIsCount = false;
    double Number() const noexcept { return Total(); }

    HRESULT GetCount(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = int(m_state.values.size());
        return S_OK;
    }
    HRESULT Clear() noexcept override
    {
        return Edit([](DaysState& s) {
            if (s.values.empty())
                return S_FALSE;
            s.values.clear();
            return S_OK;
        });
    }
    HRESULT Add(double value) noexcept override
    {
        if (!std::isfinite(value))
            return E_INVALIDARG;
        return Edit([&](DaysState& s) {
            if (s.values.size() >= kMaxDays)
                return E_OUTOFMEMORY;
            s.values.push_back(value);
            return S_OK;
        });
    }
    HRESULT GetDayValue(int index, double* value) noexcept override
    {
        if (!value)
            return E_INVALIDARG;
        *value = 0;
        if (index < 0 || size_t(index) >= m_state.values.size())
            return E_INVALIDARG;
        *value = m_state.values[size_t(index)];
        return S_OK;
    }
    HRESULT GetTotal(double* total) noexcept override
    {
        if (!total)
            return E_INVALIDARG;
        *total = Total();
        return S_OK;
    }
    // Replaces the entry: the day's value is what the last writer computed.
    HRESULT SetAt(int index, double value) noexcept override
    {
        if (!std::isfinite(value) || index < 0 || size_t(index) >= m_state.values.size())
            return E_INVALIDARG;
        return Edit([&](DaysState& s) {
            if (s.values[size_t(index)] == value)
                return S_FALSE;
            s.values.set(size_t(index), value);
            return S_OK;
        });
    }

    HRESULT Assign(const double* values, int count) noexcept override
    {
        if (count < 0 || (count > 0 && !values))
            return E_INVALIDARG;
        const std::span<const double> given(values, size_t(count));
        if (Holds(given))
            return S_FALSE;
        HRESULT hr = Clear();
        for (double v : given)
            if (std::isfinite(v) && SUCCEEDED(hr))
                hr = Add(v);
        return FAILED(hr) ? hr : S_OK;
    }

protected:
    ~CDaysCostDistributionData() override = default;

private:
    // Whether the finite ones of `given` are the values held, bit for bit.
    bool Holds(std::span<const double> given) const noexcept
    {
        const CDayValues& held = m_state.values;
        size_t at = 0;
        for (double v : given) {
            if (!std::isfinite(v))
                continue;
            if (at == held.size() || !SameBits(held[at], v))
                return false;
            ++at;
        }
        return at == held.size();
    }
    double Total() const noexcept { return m_state.values.Sum(); }
};

}  // namespace

HRESULT DaysCostDistributionClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CDaysCostDistributionData>(riid, ppv);
}

}  // namespace kvres
