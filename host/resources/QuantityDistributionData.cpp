// QuantityDistributionData: the quantity of a resource sub-line ("Rate" times
// its job's "Volume") spread evenly over the working time of the job's
// calendar between the sub-line's "StartDate" and "FinishDate" (the job's own
// dates where the sub-line has none); its cost is that quantity times the
// sub-line's "Price". The distribution is a snapshot taken by Rebuild, which
// the recalculation calls whenever the job or the resource changes; a query
// about another line (or before any Rebuild) takes the snapshot first.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"
#include "WorkingTime.h"

#include "common/Guarded.h"
#include "idl/Calendar.h"
#include "idl/QMDataSetLibrary.h"

namespace kvres {

namespace {

class CQuantityDistributionData
    : public CResourceData<CQuantityDistributionData, Spread, _IData, IQuantityDistribution> {
public:
    static constexpr const CLSID& kClsid = CLSID_QuantityDistributionData;
    static constexpr int kTypeID = DT_QUANTITY_DISTRIBUTION;
    static constexpr const char16_t* kTypeName = u"QuantityDistribution";
    static constexpr bool kNumberIsCount = false;
    double Number() const noexcept { return m_state.total; }

    HRESULT Rebuild(ILine* subLine) noexcept override
    {
        if (!subLine)
            return E_INVALIDARG;
        return common::Guarded([&] {
            Spread s;
            SpansKey key;
            bool spansKept = false;
            HRESULT hr = Snapshot(subLine, s, key, spansKept);
            if (FAILED(hr))
                return hr;
            // Kept spans are the state's own: only the rest is compared and
            // written, with no copy of the spans.
            if (spansKept ? SameButSpans(s, m_state) : s == m_state) {
                m_spansOf = key;
                return S_OK;
            }
            m_spansOf = {};
            return Edit([&](Spread& state) {
                if (spansKept)
                    s.spans = std::move(state.spans);
                state = std::move(s);
                m_spansOf = key;
                return S_OK;
            });
        });
    }
    HRESULT GetPeriodQuantity(ILine* subLine, SYSTEMTIME from, SYSTEMTIME to, double* out) noexcept override
    {
        return Period(subLine, from, to, out, false);
    }
    HRESULT GetPeriodCost(ILine* subLine, SYSTEMTIME from, SYSTEMTIME to, double* out) noexcept override
    {
        return Period(subLine, from, to, out, true);
    }
    HRESULT GetTotalQuantity(ILine* subLine, double* out) noexcept override { return Total(subLine, out, false); }
    HRESULT GetTotalCost(ILine* subLine, double* out) noexcept override { return Total(subLine, out, true); }
    HRESULT Reserved12() noexcept override { return E_NOTIMPL; }
    HRESULT Reserved13() noexcept override { return E_NOTIMPL; }
    HRESULT SetForm(IForm* form) noexcept override
    {
        m_form = form;
        return S_OK;
    }
    void StateReplaced() noexcept { m_spansOf = {}; }

protected:
    ~CQuantityDistributionData() override = default;

private:
    // What the working spans of the state were worked out from: the same
    // calendar state (ICalendarState), job and dates give the same spans.
    // The dates are the state's own: the key is kept only beside the state
    // it was taken for, and forgotten whenever the state is replaced.
    struct SpansKey {
        bool valid = false;
        uint64_t stamp = 0;
        GUID job{};
        bool operator==(const SpansKey&) const = default;
    };

    static constexpr const char16_t* kSubLineCells[] = {u"Rate", u"Price", u"StartDate", u"FinishDate"};
    static constexpr const char16_t* kJobCells[] = {u"Volume", u"StartDate", u"FinishDate"};
    enum { kRate, kPrice, kSubStart, kSubFinish };
    enum { kVolume, kJobStart, kJobFinish };

    static bool SameButSpans(const Spread& a, const Spread& b) noexcept
    {
        return a.line == b.line && a.built == b.built && a.total == b.total && a.price == b.price &&
               a.start == b.start && a.finish == b.finish;
    }

    // The state the sub-line's cells give now; `spansKept` when its spans are
    // the ones the state holds (then left out of `s`).
    HRESULT Snapshot(ILine* subLine, Spread& s, SpansKey& key, bool& spansKept)
    {
        HRESULT hr = subLine->GetID(&s.line);
        if (FAILED(hr))
            return hr;
        kv::ComPtr<IUnknown> host;
        kv::ComPtr<ILine> job;
        if (FAILED(subLine->GetHost(&host)) || !host || host->QueryInterface(ILine::iid, job.PutVoid()) != S_OK)
            return kv::SetError(E_FAIL, IQuantityDistribution::iid, u"Строка ресурса не принадлежит работе.");
        CLineCells sub(subLine, m_subLineCells, kSubLineCells), jobCells(job, m_jobCells, kJobCells);
        double rate = 0, volume = 0, price = 0;
        sub.Double(kRate, rate);
        sub.Double(kPrice, price);
        jobCells.Double(kVolume, volume);
        s.total = std::isfinite(rate * volume) ? rate * volume : 0;
        s.price = price;
        if (!sub.Date(kSubStart, s.start) || s.start == kNoMoment)
            jobCells.Date(kJobStart, s.start);
        if (!sub.Date(kSubFinish, s.finish) || s.finish == kNoMoment)
            jobCells.Date(kJobFinish, s.finish);
        if (s.start != kNoMoment && s.finish != kNoMoment && s.finish > s.start) {
            GUID jobID{};
            job->GetID(&jobID);
            kv::ComPtr<ICalendarSettings> cal;
            if (FAILED(FindCalendar(job, m_form, &cal)))
                return kv::SetError(E_FAIL, IQuantityDistribution::iid, u"У работы нет календаря.");
            kv::ComPtr<ICalendarState> state;
            uint64_t stamp = 0;
            if (cal->QueryInterface(ICalendarState::iid, state.PutVoid()) == S_OK && state &&
                SUCCEEDED(state->GetStateStamp(&stamp)))
                key = {true, stamp, jobID};
            // The spans the state holds were worked out from the same calendar
            // state, job and dates: they are the ones the calendar would give.
            if (key.valid && key == m_spansOf && s.start == m_state.start && s.finish == m_state.finish) {
                spansKept = true;
            } else {
                const std::vector<Span>* spans = nullptr;
                if (FAILED(hr = JobSpans(cal, key, jobID, s.start, s.finish, spans)))
                    return hr;
                // The same spans as the state's are kept as they are, with
                // nothing made.
                if (s.start == m_state.start && s.finish == m_state.finish && SameSpans(m_state.spans, *spans))
                    spansKept = true;
                else
                    s.spans.Assign(*spans);
            }
        }
        s.built = true;
        return S_OK;
    }

    // The working spans of [start, finish) in the job's calendar (a period
    // of working time that is not empty). The resource lines of a job mostly
    // share its period: the spans last worked out are kept, with the
    // calendar state, job and dates they came from, for the next line asking
    // the same (valid keys only: the same state stamp means the same spans).
    static HRESULT JobSpans(ICalendarSettings* cal, const SpansKey& key, const GUID& jobID, int64_t start,
                            int64_t finish, const std::vector<Span>*& out) noexcept
    {
        struct SLast {
            SpansKey key;
            int64_t start = kNoMoment, finish = kNoMoment;
            std::vector<Span> spans;
        };
        thread_local SLast kept;
        SLast& last = kept;
        if (key.valid && last.key == key && last.start == start && last.finish == finish) {
            out = &last.spans;
            return S_OK;
        }
        last.key = {};
        const HRESULT hr = common::Guarded([&] { return WorkingSpans(cal, jobID, start, finish, last.spans); });
        if (FAILED(hr))
            return hr;
        if (key.valid)
            last.key = key, last.start = start, last.finish = finish;
        out = &last.spans;
        return S_OK;
    }

    static bool SameSpans(const CSpanList& list, const std::vector<Span>& spans) noexcept
    {
        if (list.size() != spans.size())
            return false;
        for (size_t i = 0; i < spans.size(); ++i)
            if (!(list[i] == spans[i]))
                return false;
        return true;
    }

    // The snapshot the answer comes from: the stored one when it was taken
    // for this line, a new one otherwise.
    HRESULT Ensure(ILine* subLine) noexcept
    {
        if (!subLine)
            return m_state.built ? S_OK : E_INVALIDARG;
        GUID id{};
        if (m_state.built && SUCCEEDED(subLine->GetID(&id)) && id == m_state.line)
            return S_OK;
        return Rebuild(subLine);
    }

    HRESULT Period(ILine* subLine, const SYSTEMTIME& from, const SYSTEMTIME& to, double* out, bool cost) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        *out = 0;
        auto a = MomentOf(from), b = MomentOf(to);
        if (!a || !b)
            return E_INVALIDARG;
        HRESULT hr = Ensure(subLine);
        if (FAILED(hr))
            return hr;
        const double q = m_state.Between(*a, *b);
        *out = cost ? q * m_state.price : q;
        return S_OK;
    }

    HRESULT Total(ILine* subLine, double* out, bool cost) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        *out = 0;
        HRESULT hr = Ensure(subLine);
        if (FAILED(hr))
            return hr;
        *out = cost ? m_state.total * m_state.price : m_state.total;
        return S_OK;
    }

    IForm* m_form = nullptr;  // not held: the form owns the plan that holds us
    SpansKey m_spansOf;       // what m_state.spans were worked out from
    CellIDs m_subLineCells, m_jobCells;
};

}  // namespace

HRESULT QuantityDistributionClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CQuantityDistributionData>(riid, ppv);
}

}  // namespace kvres
