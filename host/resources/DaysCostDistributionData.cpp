// DaysCostDistributionData: a value per working day, in the order the cost
// distribution adds them. Held inline by job lines, so its stream delimits
// itself.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"

#include <numeric>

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
    : public CResourceData<CDaysCostDistributionData, DaysState, IDaysCostDistribution, IData> {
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

protected:
    ~CDaysCostDistributionData() override = default;

private:
    double Total() const noexcept { return std::accumulate(m_state.values.begin(), m_state.values.end(), 0.0); }
};

}  // namespace

HRESULT DaysCostDistributionClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CDaysCostDistributionData>(riid, ppv);
}

}  // namespace kvres
