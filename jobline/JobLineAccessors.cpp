// The rules of the job line's typed accessors: how each kind of value is
// compared, rounded, stored and reported.
#include "JobLine.h"

#include "DurationText.h"

#include "common/Guarded.h"
#include "helpers/Numeric.h"

#include <kvcom/text.h>

#include <cstring>

namespace brask {

using osgard::IsNearlyEqual;
using osgard::RoundTo;

namespace {

// A null BSTR counts as an empty text, and the length comes from the BSTR itself, so a zero
// character inside the text does not cut it short.
std::u16string_view View(BSTR b) noexcept { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

// One parsed text: given is the key a later call is matched against, record and normal are what
// the parse gave for it.
struct SParsedDuration {
    std::u16string given;
    SYSTEMTIME record{};
    std::u16string normal;
};

// A performed or residual duration text as ApplyDurationText takes it (the
// record it gives and its normal form); null when the text is not taken. The
// result depends on the text alone, and the recalculation sets the same few
// texts ("0 дн") on job after job: the last text taken on this thread is kept
// with its result (one function-local object per thread).
const SParsedDuration* ParseDuration(std::u16string_view given)
{
    // The pointer handed back leads into this object, and the next text taken on the same thread
    // overwrites it. A caller copies what it needs before anything else can parse a duration.
    static thread_local SParsedDuration last;
    static thread_local bool held = false;
    if (held && last.given == given)
        return &last;
    // The parse starts from an all-zero record, so nothing of an earlier duration can enter a
    // result that is kept by its text alone.
    SYSTEMTIME record{};
    BSTR normal = SysAllocStringLen(given.data(), UINT(given.size()));
    if (!normal)
        throw std::bad_alloc();
    const HRESULT hr = ApplyDurationText(&normal, &record, kDurationLimit);
    // A refused text returns before the kept result is touched, so the last text taken stays valid
    // for the next call.
    if (FAILED(hr)) {
        SysFreeString(normal);
        return nullptr;
    }
    // The assignments below may throw. With held cleared first, a half-written entry is not
    // matched by a later call; it is set again once all three fields belong together.
    held = false;
    last.normal.assign(View(normal));
    SysFreeString(normal);
    last.given.assign(given);
    last.record = record;
    held = true;
    return &last;
}

// The leading integer of a text as the C library's wide-text-to-long reads it.
long LeadingInteger(std::u16string_view s) noexcept
{
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    long v = 0;
    // Once v reaches nine digits the further ones are passed over, so v stays below 1000000000 and
    // fits a 32-bit long: "1234567890" gives 123456789.
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        v = v < 100000000 ? v * 10 + (s[i] - u'0') : v;
    return negative ? -v : v;
}

}  // namespace

// Brings the data objects already handed out up to date before telling the site, so a site that
// reads one of them during the call finds the new value. It does not mark the line as modified.
void CJobLine::ReportToSite(int cellID) noexcept
{
    RefreshHandedOutCells(cellID);
    if (m_pLineSite)
        m_pLineSite->OnCellDataChanged(m_dwCookie, m_LineID, cellID);
}

// Called after the member is stored, since the refresh inside ReportToSite reads the member again.
// A report made before the store would put the old value back into the objects.
void CJobLine::ReportChange(int cellID) noexcept
{
    m_Undo.modified = true;
    ReportToSite(cellID);
}

// The caller picks the code for a null pointer, as the properties differ in it. An empty member
// gives an empty BSTR, not null, so null after the allocation means out of memory.
HRESULT CJobLine::GetText(BSTR* p, std::u16string_view member, HRESULT nullHr) noexcept
{
    if (!p)
        return nullHr;
    *p = SysAllocStringLen(member.data(), UINT(member.size()));
    return *p ? S_OK : E_OUTOFMEMORY;
}

// Exact compares code units; otherwise VarBstrCmp compares by the rules of the user's locale. A
// null v equals an empty member in both ways.
bool CJobLine::TextUnchanged(std::u16string_view member, BSTR v, TextCompare cmp) noexcept
{
    const std::u16string_view text = View(v);
    if (cmp == TextCompare::Exact)
        return member == text;
    kv::Bstr stored(member);
    kv::Bstr given(text);
    return VarBstrCmp(stored, given, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

bool CJobLine::RealUnchangedB(double member, double v, int n) noexcept { return IsNearlyEqual(RoundTo(v, n), member); }

// Compares without rounding, in line with PutRealC. The number of decimals is taken but has no
// effect.
bool CJobLine::RealUnchangedC(double member, double v, int) noexcept { return IsNearlyEqual(v, member); }

// The whole record is compared, so a stored record that differs just in its day of the week counts
// as changed. A variant of another type or an unconvertible date gives false, which leaves the
// refusal to the setter.
bool CJobLine::DateUnchanged(const SYSTEMTIME& member, const VARIANT& v) noexcept
{
    SYSTEMTIME st{};
    return v.vt == VT_DATE && VariantTimeToSystemTime(v.date, &st) && std::memcmp(&member, &st, sizeof st) == 0;
}

HRESULT CJobLine::PutText(ostrel::CCompactText& member, BSTR v, int cellID, TextCompare cmp) noexcept
{
    const std::u16string_view text = View(v);
    if (TextUnchanged(member, v, cmp))
        return S_OK;
    // The assignment may allocate and throw, which must not leave a noexcept method. On failure
    // KV_TRY returns at once, so no change is reported for a text that was not stored.
    KV_TRY(common::Guarded([&] {
        member.assign(text);
        return S_OK;
    }));
    ReportChange(cellID);
    return S_OK;
}

// Stores the rounded value even when it is nearly equal to the old one, but reports just a real
// change. PutRealB differs in leaving the member untouched in that case.
HRESULT CJobLine::PutRealA(double& member, double v, int n, int cellID) noexcept
{
    const double rounded = RoundTo(v, n);
    const bool changed = !IsNearlyEqual(rounded, member);
    member = rounded;
    if (changed)
        ReportChange(cellID);
    return S_OK;
}

HRESULT CJobLine::PutRealB(double& member, double v, int n, int cellID) noexcept
{
    const double rounded = RoundTo(v, n);
    if (IsNearlyEqual(rounded, member))
        return S_OK;
    member = rounded;
    ReportChange(cellID);
    return S_OK;
}

// The value is stored as given, without rounding; n goes no further than the comparison, which
// ignores it.
HRESULT CJobLine::PutRealC(double& member, double v, int n, int cellID) noexcept
{
    if (RealUnchangedC(member, v, n))
        return S_OK;
    member = v;
    ReportChange(cellID);
    return S_OK;
}

HRESULT CJobLine::PutPerformance(size_t index, double v, int cellID) noexcept
{
    if (RealUnchangedC(m_Performance[index], v, 0))
        return S_OK;
    KV_TRY(common::Guarded([&] {
        m_Performance.Set(index, v);
        return S_OK;
    }));
    ReportChange(cellID);
    return S_OK;
}

void CPerformanceValues::Set(size_t i, double v)
{
    // The value at kBeside lives outside the block, so setting it never allocates. The first Set
    // of another index allocates the block, and make_unique fills it with zeros, so the values not
    // yet set read as 0.
    if (i == kBeside) {
        m_Beside = v;
        return;
    }
    if (!m_p)
        m_p = std::make_unique<double[]>(kCount);
    m_p[i] = v;
}

void CPerformanceValues::Assign(const double (&values)[kCount])
{
    static constexpr double kZeros[kCount] = {};
    double inBlock[kCount];
    std::memcpy(inBlock, values, sizeof inBlock);
    // The kBeside value is cleared in the copy, so that value alone does not cause a block to be
    // allocated.
    inBlock[kBeside] = 0;
    // A line whose block values are all zero goes without a block. The allocation comes before any
    // member is written, so a throw here leaves the old values whole. A block that exists is kept
    // and overwritten, with zeros too.
    if (!m_p && std::memcmp(inBlock, kZeros, sizeof inBlock) != 0)
        m_p = std::make_unique<double[]>(kCount);
    if (m_p)
        std::memcpy(m_p.get(), inBlock, sizeof inBlock);
    m_Beside = values[kBeside];
}

HRESULT CJobLine::PutInt(int32_t& member, int32_t v, int cellID) noexcept
{
    if (member == v)
        return S_OK;
    member = v;
    ReportChange(cellID);
    return S_OK;
}

HRESULT CJobLine::PutFlag(uint8_t& member, LONG v, int cellID) noexcept
{
    // Any nonzero value is stored as 1, so a 5 put over a stored 1 is no change.
    const uint8_t flag = v ? 1 : 0;
    if (member == flag)
        return S_OK;
    member = flag;
    ReportChange(cellID);
    return S_OK;
}

HRESULT CJobLine::GetDate(VARIANT* p, const SYSTEMTIME& member) noexcept
{
    if (!p)
        return E_INVALIDARG;
    // The variant is overwritten without being cleared, so the caller passes one that owns
    // nothing.
    p->vt = VT_DATE;
    return SystemTimeToVariantTime(&member, &p->date) ? S_OK : E_FAIL;
}

HRESULT CJobLine::PutDate(SYSTEMTIME& member, VARIANT v, int cellID) noexcept
{
    if (v.vt != VT_DATE)
        return E_FAIL;
    SYSTEMTIME st{};
    // A date that cannot be converted is refused and the stored one kept.
    if (!VariantTimeToSystemTime(v.date, &st))
        return E_FAIL;
    return PutRecord(&member, &st, cellID);
}

HRESULT CJobLine::PutRecord(void* member, const void* v, int cellID) noexcept
{
    // Both SYSTEMTIME and GUID are 16 bytes long, which lets dates and identifiers share this
    // setter. A record of another size must not be passed.
    if (std::memcmp(member, v, 16) == 0)
        return S_OK;
    std::memcpy(member, v, 16);
    ReportChange(cellID);
    return S_OK;
}

// Stores and reports without comparing, so the line becomes modified even when the record is the
// same.
HRESULT CJobLine::StoreRecordAndReport(void* member, const void* v, int cellID) noexcept
{
    std::memcpy(member, v, 16);
    ReportChange(cellID);
    return S_OK;
}

HRESULT CJobLine::GetHeld(_IData** p, const kv::ComPtr<_IData>& held) noexcept
{
    if (!p)
        return E_INVALIDARG;
    return held.CopyTo(p);
}

// Keeps the interface named by iid, not the pointer passed in. The change is not reported here, so
// neither the modified mark nor the site is touched.
HRESULT CJobLine::PutHeld(kv::ComPtr<_IData>& held, _IData* v, REFIID iid) noexcept
{
    if (!v)
        return E_INVALIDARG;
    kv::ComPtr<_IData> face;
    v->QueryInterface(iid, face.PutVoid());
    held = face;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Special setters.

HRESULT CJobLine::get_Guid(BSTR* p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    // The braced form of a GUID takes 38 characters and a terminating zero, so 40 is enough.
    OLECHAR text[40] = {};
    StringFromGUID2(m_Guid, text, 40);
    *p = SysAllocString(text);
    return *p ? S_OK : E_OUTOFMEMORY;
}

HRESULT CJobLine::put_Guid(BSTR v) noexcept
{
    if (!v)
        return E_INVALIDARG;
    GUID g{};
    // A text that is no identifier is not refused: it stores GUID_NULL. Just a null pointer is an
    // error.
    if (FAILED(CLSIDFromString(v, &g)))
        g = GUID_NULL;
    return PutRecord(&m_Guid, &g, JC_ID);
}

HRESULT CJobLine::put_MileStone(LONG v) noexcept
{
    // Values 0 to 2 pass unchanged; a negative one becomes 0 and one above 2 becomes 1, so 7 is
    // stored as 1.
    const int32_t clamped = v < 0 ? 0 : v > 2 ? 1 : v;
    return PutInt(m_MileStone, clamped, JC_MileStone);
}

// A duration is unchanged only when the typed text gives the stored record
// again; comparing its leading number alone would ignore a change of units
// ("5 кд" over "5дн").
HRESULT CJobLine::PutDuration(BSTR v, bool fromDispatch) noexcept
{
    return common::Guarded([&] {
        std::u16string text(v ? View(v) : std::u16string_view(u"0"));
        // A cheap first test: the full comparison below is made just when the leading number
        // equals the day count held. A null text is read as "0".
        const bool sameNumber = LeadingInteger(text) == long(m_DurationTime.wDay);
        if (fromDispatch) {
            // The dispatch face takes calendar days only as "кд" or "кде".
            const size_t at = text.find(u"кдн");
            // Breaks up the first "кдн" so that it no longer reads as that unit: "5 кдн" becomes
            // "5 notкдн". The leading number stays as it was.
            if (at != std::u16string::npos)
                text.insert(at, u"not");
        }
        int subJobs = 0;
        GetSubLineCount(GUID_JobLineType, &subJobs, 1);
        // The limit depends on whether the job has sub-jobs, so it has to be known before both the
        // comparison and the parse.
        const WORD limit = subJobs ? kDurationLimit : kSimpleJobDurationLimit;

        if (sameNumber) {
            SYSTEMTIME parsed{};
            if (SUCCEEDED(ParseDurationText(text.c_str(), limit, &parsed)) &&
                std::memcmp(&parsed, &m_DurationTime, sizeof parsed) == 0)
                return S_OK;
        }
        // The parse works on a copy that starts from the stored duration, unlike ParseDuration
        // with its zero record. A refused text therefore leaves the member as it was.
        SYSTEMTIME record = m_DurationTime;
        BSTR normal = SysAllocStringLen(text.data(), UINT(text.size()));
        if (!normal)
            return E_OUTOFMEMORY;
        const HRESULT hr = ApplyDurationText(&normal, &record, limit);
        if (FAILED(hr)) {
            SysFreeString(normal);
            // A text that was not taken is a failure on both faces.
            return E_FAIL;
        }
        const std::u16string normalText(View(normal));
        SysFreeString(normal);
        m_DurationTime = record;
        m_Duration = normalText;
        ReportChange(JC_Duration);
        return S_OK;
    });
}

HRESULT CJobLine::PutParsedDuration(ostrel::CCompactText& text, SYSTEMTIME& record, BSTR v, int cellID) noexcept
{
    return common::Guarded([&] {
        // Compared as VarBstrCmp compares without flags: code unit by code unit.
        const std::u16string_view given = View(v);
        if (given == std::u16string_view(text))
            return S_OK;
        const SParsedDuration* parsed = ParseDuration(given);
        if (!parsed)
            return E_FAIL;
        // Another spelling of the duration held ("0 дн" for "0дн") changes nothing.
        if (parsed->normal == text && std::memcmp(&parsed->record, &record, sizeof record) == 0)
            return S_OK;
        // Both results are copied before the report, as a setter called from the site could parse
        // another text on this thread. The text goes first: if its assignment throws, the record
        // is still the old one.
        text = parsed->normal;
        record = parsed->record;
        ReportChange(cellID);
        return S_OK;
    });
}

HRESULT CJobLine::put_Delay(BSTR v) noexcept
{
    return common::Guarded([&] {
        const std::u16string_view given = View(v);
        kv::Bstr stored(m_DelayText);
        kv::Bstr typed(given);
        if (VarBstrCmp(stored, typed, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
            return S_OK;
        std::u16string parseText(given);
        WORD negative = 0;
        if (!parseText.empty() && parseText[0] == u'-') {
            // The minus is replaced by a space so that the parser sees the bare amount: "-3 дн" is
            // parsed as " 3 дн" and the sign is kept in negative.
            parseText[0] = u' ';
            negative = 1;
        }
        SYSTEMTIME record = m_Delay;
        BSTR work = SysAllocStringLen(parseText.data(), UINT(parseText.size()));
        if (!work)
            return E_OUTOFMEMORY;
        const HRESULT hr = ApplyDurationText(&work, &record, kDurationLimit);
        SysFreeString(work);
        if (FAILED(hr))
            return E_FAIL;
        // The delay keeps the text as typed, and its sign where months would be.
        record.wMonth = negative;
        m_Delay = record;
        m_DelayText.assign(given);
        ReportChange(JC_Delay);
        return S_OK;
    });
}

std::u16string CJobLine::DelayTextOf(const SYSTEMTIME& delay)
{
    SYSTEMTIME shown = delay;
    // wMonth carries the sign, so it is cleared before formatting and turned into a leading minus
    // afterwards. An empty text gets no minus.
    shown.wMonth = 0;
    std::u16string text = FormatDurationString(shown);
    if (!text.empty() && delay.wMonth == 1)
        text.insert(text.begin(), u'-');
    return text;
}

HRESULT CJobLine::SetDelay(SYSTEMTIME v) noexcept
{
    if (std::memcmp(&v, &m_Delay, sizeof v) == 0)
        return S_OK;
    KV_TRY(common::Guarded([&] {
        // The text is made first, as that is the step that can throw; a failure leaves both the
        // old text and the old record in place.
        m_DelayText = DelayTextOf(v);
        m_Delay = v;
        return S_OK;
    }));
    ReportChange(JC_Delay);
    return S_OK;
}

HRESULT CJobLine::SetDurationTime(SYSTEMTIME v) noexcept
{
    if (std::memcmp(&v, &m_DurationTime, sizeof v) == 0)
        return S_OK;
    KV_TRY(common::Guarded([&] {
        m_Duration = FormatDurationString(v);
        return S_OK;
    }));
    m_DurationTime = v;
    ReportChange(JC_Duration);
    return S_OK;
}

HRESULT CJobLine::SetDurationMinute(BSTR v) noexcept
{
    if (!v)
        return E_POINTER;
    // There is no comparison with the stored text, so every successful call reports a change. A
    // null text is refused, not read as empty.
    KV_TRY(common::Guarded([&] {
        m_DurationMinute.assign(View(v));
        return S_OK;
    }));
    ReportChange(JC_DurationMinute);
    return S_OK;
}

}  // namespace brask
