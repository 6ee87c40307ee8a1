// DaysCostDistributionData: a value per working day, in the order the cost
// distribution adds them. Held inline by job lines, so its stream delimits
// itself.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"

#include <cstring>
#include <numeric>
#include <span>

namespace kvres {

namespace {

// A job of a few centuries of working days is already absurd.
constexpr size_t kMaxDays = 1u << 22;

struct DaysState {
    std::vector<double> values;

    void Write(ByteWriter& w) const
    {
        w.U32(uint32_t(values.size()));
        for (double v : values)
            w.F64(v);
    }
    bool Read(ByteReader& r)
    {
        uint32_t n;
        if (!r.Count(n, 8) || n > kMaxDays)
            return false;
        values.resize(n);
        for (double& v : values)
            if (!r.F64(v))
                return false;
        return true;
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
            double& v = s.values[size_t(index)];
            if (v == value)
                return S_FALSE;
            v = value;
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
        const std::vector<double>& held = m_state.values;
        size_t at = 0;
        for (double v : given) {
            if (!std::isfinite(v))
                continue;
            if (at == held.size() || std::memcmp(&held[at], &v, sizeof v) != 0)
                return false;
            ++at;
        }
        return at == held.size();
    }
    double Total() const noexcept { return std::accumulate(m_state.values.begin(), m_state.values.end(), 0.0); }
};

}  // namespace

HRESULT DaysCostDistributionClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CDaysCostDistributionData>(riid, ppv);
}

}  // namespace kvres
