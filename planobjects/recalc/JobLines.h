// Small functions and types over job lines that several processors share:
// GUID lists without duplicates and the climb from a line to the job that
// holds it.
#pragma once

#include "common/FlatMap.h"
#include "common/GuidHash.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_set>
#include <vector>

struct ICalendarSettings;
struct IPlanJobLine;

namespace osgard {

using common::GuidHash;

// Dense numbers for GUIDs, shared by the ordered GUID sets of a thread: a job
// marked in several sets during one recalculation is hashed into this one
// table, and each set keeps a bit per number, where each set had a table of
// its own holding up to every job of the plan (at a large plan each insert a
// cache miss into a table of its own). A number stays given as long as a set
// holds the numbering; a numbering no set holds is emptied before it is used
// again, and one grown large is left to the sets holding it and replaced.
class CGuidNumbering {
public:
    uint32_t Number(const GUID& id)
    {
        // The sets of a step mostly take the same job one after another.
        if (m_bLast && m_Last == id)
            return m_nLast;
        uint32_t n = *m_Numbers.TryEmplace(id, uint32_t(m_Numbers.Size())).first;
        m_Last = id;
        m_nLast = n;
        m_bLast = true;
        return n;
    }
    // The number of a GUID given one; false otherwise.
    bool Find(const GUID& id, uint32_t* n) const noexcept
    {
        if (m_bLast && m_Last == id) {
            *n = m_nLast;
            return true;
        }
        const uint32_t* found = m_Numbers.Find(id);
        if (!found)
            return false;
        *n = *found;
        return true;
    }
    size_t Size() const noexcept { return m_Numbers.Size(); }
    void Clear() noexcept
    {
        m_Numbers.Clear();
        m_bLast = false;
    }

    // The numbering of this thread, for a set that starts to hold numbers.
    static std::shared_ptr<CGuidNumbering> OfThread();

private:
    common::FlatMap<GUID, uint32_t, GuidHash> m_Numbers;
    GUID m_Last{};
    uint32_t m_nLast = 0;
    bool m_bLast = false;
};

// GUIDs in the order of their first insertion, each once. Adding and asking
// take constant time, so that a step over a large plan may mark every job
// without searching the list for each one. Reads as the ordered list.
class COrderedGuidSet {
public:
    COrderedGuidSet() = default;
    COrderedGuidSet(std::initializer_list<GUID> ids) { Assign(ids.begin(), ids.end()); }
    COrderedGuidSet& operator=(std::initializer_list<GUID> ids)
    {
        Assign(ids.begin(), ids.end());
        return *this;
    }
    COrderedGuidSet& operator=(const std::vector<GUID>& ids)
    {
        Assign(ids.begin(), ids.end());
        return *this;
    }

    // True when the GUID was not there yet (it is appended then).
    bool Add(const GUID& id)
    {
        // A step mostly adds the job it just added again: that one is told
        // without a lookup.
        if (!m_list.empty() && m_list.back() == id)
            return false;
        if (!m_pNumbering)
            m_pNumbering = CGuidNumbering::OfThread();
        uint32_t n = m_pNumbering->Number(id);
        size_t word = n >> 6;
        uint64_t bit = uint64_t(1) << (n & 63);
        if (word >= m_bits.size())
            m_bits.resize(std::max(word + 1, m_bits.size() * 2), 0);
        else if (m_bits[word] & bit)
            return false;
        m_nums.push_back(n);
        m_list.push_back(id);
        m_bits[word] |= bit;
        return true;
    }
    void push_back(const GUID& id) { Add(id); }
    bool Contains(const GUID& id) const
    {
        uint32_t n;
        if (!m_pNumbering || !m_pNumbering->Find(id, &n))
            return false;
        size_t word = n >> 6;
        return word < m_bits.size() && (m_bits[word] >> (n & 63) & 1) != 0;
    }
    void clear() noexcept
    {
        m_list.clear();
        ClearMarks();
    }
    // Hands the list over and leaves the set empty, for a step that may add
    // entries for its next round while it works through the taken ones.
    std::vector<GUID> Take()
    {
        std::vector<GUID> out;
        out.swap(m_list);
        ClearMarks();
        return out;
    }

    size_t size() const noexcept { return m_list.size(); }
    bool empty() const noexcept { return m_list.empty(); }
    const GUID& operator[](size_t i) const { return m_list[i]; }
    std::vector<GUID>::const_iterator begin() const noexcept { return m_list.begin(); }
    std::vector<GUID>::const_iterator end() const noexcept { return m_list.end(); }
    const std::vector<GUID>& List() const noexcept { return m_list; }
    operator const std::vector<GUID>&() const noexcept { return m_list; }

    friend bool operator==(const COrderedGuidSet& a, const std::vector<GUID>& b) { return a.m_list == b; }

private:
    template <class It>
    void Assign(It first, It last)
    {
        clear();
        for (; first != last; ++first)
            Add(*first);
    }

    // Clears the bits of the numbers held and lets the numbering go.
    void ClearMarks() noexcept
    {
        if (m_nums.size() * 16 > m_bits.size()) {
            std::fill(m_bits.begin(), m_bits.end(), 0);
        } else {
            for (uint32_t n : m_nums)
                m_bits[n >> 6] = 0;
        }
        m_nums.clear();
        m_pNumbering.reset();
        // The bits stay (all clear): a set cleared after each few inserts
        // would otherwise size them anew for every round.
    }

    std::vector<GUID> m_list;
    // The numbers of the listed GUIDs, in the list's order, and a bit per
    // number of the numbering they came from.
    std::vector<uint32_t> m_nums;
    std::vector<uint64_t> m_bits;
    std::shared_ptr<CGuidNumbering> m_pNumbering;
};

// The lines handed on beside a COrderedGuidSet of their IDs, in its places: a
// step that works through the IDs confirms the line kept at an ID's place
// (ConfirmLine) rather than looks it up. A removal lets go of what was kept
// since the last one (LetGo), so that no removed line is kept alive.
class CKeptLines {
public:
    // The line of an ID the set has just taken.
    void Add(ILine* line) { m_Lines.emplace_back(line); }
    // The line kept at place `i` of a set of `count` IDs; null where none is
    // kept, and for every place when the places no longer match.
    ILine* At(size_t i, size_t count) const noexcept
    {
        return m_Lines.size() == count && i < count ? m_Lines[i].Get() : nullptr;
    }
    void LetGo() noexcept
    {
        for (size_t i = m_nHeldFrom; i < m_Lines.size(); ++i)
            m_Lines[i] = nullptr;
        m_nHeldFrom = m_Lines.size();
    }
    void Clear() noexcept
    {
        m_Lines.clear();
        m_nHeldFrom = 0;
    }
    // What is kept, handed over; this starts empty.
    CKeptLines Take() noexcept
    {
        CKeptLines taken;
        taken.m_Lines.swap(m_Lines);
        taken.m_nHeldFrom = m_nHeldFrom;
        m_nHeldFrom = 0;
        return taken;
    }

private:
    std::vector<kv::ComPtr<ILine>> m_Lines;
    size_t m_nHeldFrom = 0;  // the places before it were let go
};

// Appends the GUID unless an equal one is already there (the order of first
// insertion is kept).
void AddUniqueGuid(std::vector<GUID>& list, const GUID& id);

// The nearest job above the line, never the line itself: the line's host,
// then the host's host, and so on, up to the first host that answers
// IPlanJobLine (*job holds a reference to it). The root line of a data set
// (a line whose host is no line) is a job line too but owns no job, so the
// climb ends with false when it reaches it, as it does at a host that is no
// line. False at once, with nothing written, for a null `job`; otherwise
// *job is null whenever the answer is false.
bool FindOwnerJob(ILine* line, IPlanJobLine** job);

// The six dates of a job, in the order the schedule writes them back.
enum JobDateKind { JD_Start, JD_Finish, JD_StartEarly, JD_StartLate, JD_FinishEarly, JD_FinishLate, JD_Count };
// Reads one of them, as the job's own getter of that date answers.
HRESULT GetJobDate(IPlanJobLine* job, JobDateKind which, SYSTEMTIME* date);

// The job's own calendar (its "Calendar" data asked for ICalendarSettings);
// null for a null job or when it has none. While a CJobCalendarCall is open
// on the thread, the answer for the jobs of one host is asked once.
kv::ComPtr<ICalendarSettings> JobCalendar(IPlanJobLine* job);
// The same with what the job's GetCalendar said (E_INVALIDARG for a null job)
// and, in `data`, whether it gave any data at all.
HRESULT JobCalendar(IPlanJobLine* job, kv::ComPtr<ICalendarSettings>& calendar, bool* data = nullptr);

// A job line answers its calendar from its form, through the sites of its
// chain of hosts, and a recalculation asks it for every job in many steps.
// Jobs of one host get the same answer as long as the lines stay where they
// are: while a call is open (on this thread, the innermost serves) the
// answer given for a job is kept with the job's host and given again for
// every job of that host, until a job of another host is asked or the call
// is closed.
class CJobCalendarCall {
public:
    CJobCalendarCall() = default;
    ~CJobCalendarCall() { Close(); }
    CJobCalendarCall(const CJobCalendarCall&) = delete;
    CJobCalendarCall& operator=(const CJobCalendarCall&) = delete;

    void Open() noexcept;
    // Drops what was kept; nothing when not open.
    void Close() noexcept;

private:
    friend HRESULT JobCalendar(IPlanJobLine* job, kv::ComPtr<ICalendarSettings>& calendar, bool* data);
    bool m_bOpen = false;
    bool m_bKept = false;
    // The host, and what its job said: GetCalendar's result, whether it gave
    // data, and the data as a calendar.
    kv::ComPtr<IUnknown> m_pHost;
    // The job asked last, compared only, and the line trees' serial then:
    // while the serial reads the same, that job's host is still m_pHost, and
    // the job asked again is answered without asking for its host.
    const IPlanJobLine* m_pLastJob = nullptr;
    uint64_t m_nLastSerial = 0;
    HRESULT m_hr = S_OK;
    bool m_bData = false;
    kv::ComPtr<ICalendarSettings> m_pCalendar;
};

}  // namespace osgard
