// DaysCostDistributionData: a value per working day, in the order the cost
// distribution adds them. Held inline by job lines, so its stream delimits
// itself.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"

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
// doubled as they are added). Equal means equal bits, so that a run reads
// back and saves exactly as it was given.
class CDayValues {
public:
    CDayValues() = default;
    CDayValues(const CDayValues& o) : m_one(o.m_one), m_size(o.m_size)
    {
        if (o.m_many) {
            m_many.reset(new double[o.m_size]);
            std::memcpy(m_many.get(), o.m_many.get(), o.m_size * sizeof(double));
            m_capacity = o.m_size;
        }
    }
    CDayValues(CDayValues&& o) noexcept
        : m_many(std::move(o.m_many)), m_one(o.m_one), m_size(o.m_size), m_capacity(o.m_capacity)
    {
        o.m_size = o.m_capacity = 0;
    }
    CDayValues& operator=(const CDayValues& o)
    {
        if (this != &o)
            *this = CDayValues(o);
        return *this;
    }
    CDayValues& operator=(CDayValues&& o) noexcept
    {
        m_many = std::move(o.m_many);
        m_one = o.m_one;
        m_size = o.m_size;
        m_capacity = o.m_capacity;
        o.m_size = o.m_capacity = 0;
        return *this;
    }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    double operator[](size_t i) const noexcept { return m_many ? m_many[i] : m_one; }

    void clear() noexcept
    {
        m_many.reset();
        m_size = m_capacity = 0;
    }
    void push_back(double v)
    {
        if (!m_many && (m_size == 0 || SameBits(v, m_one))) {
            m_one = v;
            ++m_size;
            return;
        }
        if (!m_many || m_size == m_capacity)
            Grow(m_size < 4 ? 8 : size_t(m_size) * 2);
        m_many[m_size++] = v;
    }
    void set(size_t i, double v)
    {
        if (!m_many) {
            if (SameBits(v, m_one))
                return;
            Grow(m_size);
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
            if (!m_many && i > 0 && !SameBits(v, m_one))
                Grow(n);
            if (m_many)
                m_many[i] = v;
            else
                m_one = v;
            m_size = i + 1;
        }
        return true;
    }
    double Sum() const noexcept
    {
        double total = 0;
        for (size_t i = 0; i < m_size; ++i)
            total += (*this)[i];
        return total;
    }
    bool operator==(const CDayValues& o) const noexcept
    {
        if (m_size != o.m_size)
            return false;
        for (size_t i = 0; i < m_size; ++i)
            if (!((*this)[i] == o[i]))
                return false;
        return true;
    }

private:
    // Room for `capacity` values, the ones held laid out in it.
    void Grow(size_t capacity)
    {
        std::unique_ptr<double[]> block(new double[capacity]);
        for (size_t i = 0; i < m_size; ++i)
            block[i] = (*this)[i];
        m_many = std::move(block);
        m_capacity = uint32_t(capacity);
    }

    std::unique_ptr<double[]> m_many;  // the values, unless they are all m_one
    double m_one = 0;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};

struct DaysState {
    CDayValues values;

    void Write(ByteWriter& w) const
    {
        w.U32(uint32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            w.F64(values[i]);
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
