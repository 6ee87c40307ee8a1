// SumPriceDistributionData: a base-plan line's "Cost" spread evenly over the
// working time between its "StartDate" and "FinishDate", in the calendar the
// form keeps for the line's job ("JobID"). Every question about a line reads
// the line again (nothing tells this object when the base plan changes); the
// last answer is kept, so that a question without a line still has one.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"
#include "WorkingTime.h"

#include "common/Guarded.h"
#include "idl/Calendar.h"
#include "idl/QMDataSetLibrary.h"

namespace kvres {

namespace {

class CSumPriceDistributionData
    : public CResourceData<CSumPriceDistributionData, Spread, _IData, ISumPriceDistribution> {
public:
    static constexpr const CLSID& kClsid = CLSID_SumPriceDistributionData;
    static constexpr int kTypeID = DT_SUM_PRICE_DISTRIBUTION;
    static constexpr const char16_t* kTypeName = u"SumPriceDistribution";
    static constexpr bool kNumberIsCount = false;
    double Number() const noexcept { return m_state.total; }

    HRESULT SumBetween(IForm* form, ILine* line, SYSTEMTIME from, SYSTEMTIME to, double* sum) noexcept override
    {
        if (!sum)
            return E_INVALIDARG;
        *sum = 0;
        auto a = MomentOf(from), b = MomentOf(to);
        if (!a || !b)
            return E_INVALIDARG;
        HRESULT hr = Refresh(form ? form : m_form, line);
        if (SUCCEEDED(hr))
            *sum = m_state.Between(*a, *b);
        return hr;
    }
    HRESULT SumAll(IForm* form, ILine* line, double* sum) noexcept override
    {
        if (!sum)
            return E_INVALIDARG;
        *sum = 0;
        HRESULT hr = Refresh(form ? form : m_form, line);
        if (SUCCEEDED(hr))
            *sum = m_state.total;
        return hr;
    }
    HRESULT GetCost(ILine* line, SYSTEMTIME from, SYSTEMTIME to, double* sum) noexcept override
    {
        return SumBetween(nullptr, line, from, to, sum);
    }
    HRESULT SetForm(IForm* form) noexcept override
    {
        m_form = form;
        return S_OK;
    }

protected:
    ~CSumPriceDistributionData() override = default;

private:
    HRESULT Refresh(IForm* form, ILine* line) noexcept
    {
        if (!line)
            return m_state.built ? S_OK : E_INVALIDARG;
        return common::Guarded([&] {
            Spread s;
            HRESULT hr = line->GetID(&s.line);
            if (FAILED(hr))
                return hr;
            double cost = 0;
            CellDouble(line, u"Cost", cost);
            s.total = cost;
            CellDate(line, u"StartDate", s.start);
            CellDate(line, u"FinishDate", s.finish);
            if (s.start != kNoMoment && s.finish != kNoMoment && s.finish > s.start) {
                GUID jobID{};
                CellGuid(line, u"JobID", jobID);
                kv::ComPtr<ICalendarSettings> cal;
                if (FAILED(FindCalendar(nullptr, form, &cal)))
                    return kv::SetError(E_FAIL, ISumPriceDistribution::iid, u"У формы нет календаря.");
                if (FAILED(hr = SpreadOverCalendar(cal, jobID, s)))
                    return hr;
            }
            s.built = true;
            Refreshed(std::move(s));
            return S_OK;
        });
    }

    IForm* m_form = nullptr;  // not held: the form owns the plan that holds us
};

}  // namespace

HRESULT SumPriceDistributionClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CSumPriceDistributionData>(riid, ppv);
}

}  // namespace kvres
