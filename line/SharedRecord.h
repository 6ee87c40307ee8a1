// CSharedRecord: a pointer-sized handle to an immutable record that many
// holders tell alike (a cell's key, a line's type). Equal records are kept
// once per process in a table that never shrinks and the handles point at
// them; past kMostShared distinct records (only a strange file gets there) a
// handle holds a record of its own, so nothing grows without end. A record
// equal to its default is held as no record at all.
//
// The table and the members that reach it are in SharedRecordTable.h, which the
// one source of each record type includes and instantiates the template in;
// the table is never destroyed: holders may still be released by other
// libraries' destructors at exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

template <class TRecord, class THash, size_t kMostShared>
class CSharedRecord {
public:
    CSharedRecord() noexcept = default;
    CSharedRecord(const CSharedRecord&) = delete;
    CSharedRecord& operator=(const CSharedRecord&) = delete;
    CSharedRecord(CSharedRecord&& other) noexcept : m_p(other.m_p) { other.m_p = 0; }
    CSharedRecord& operator=(CSharedRecord&& other) noexcept
    {
        if (this != &other) {
            Drop();
            m_p = other.m_p;
            other.m_p = 0;
        }
        return *this;
    }
    ~CSharedRecord() { Drop(); }

    // Points at the shared record equal to `record`, made when new. Throws
    // std::bad_alloc (the handle is unchanged then).
    void Assign(TRecord&& record);
    // Points at a record another handle's Shared() record answered.
    void AssignShared(const TRecord* shared) noexcept
    {
        Drop();
        m_p = reinterpret_cast<uintptr_t>(shared);
    }
    // A copy of another handle: the same shared record, or a record of its own
    // made anew. Throws std::bad_alloc.
    void CopyFrom(const CSharedRecord& other);

    // The record; null for the default record.
    const TRecord* Get() const noexcept { return reinterpret_cast<const TRecord*>(m_p & ~kOwned); }
    // The shared record, null when there is none (the default record, or a
    // record of the handle's own).
    const TRecord* Shared() const noexcept { return m_p & kOwned ? nullptr : Get(); }
    bool Owned() const noexcept { return m_p & kOwned; }
    // Two handles of shared records are equal when their identities are.
    uintptr_t Identity() const noexcept { return m_p; }

private:
    static constexpr uintptr_t kOwned = 1;  // the low bit: the record is this handle's own
    struct STable;
    static STable& Table();
    // Inlined: a line's read lets go of a key per cell, nearly none owned.
    [[gnu::always_inline]] void Drop() noexcept
    {
        if (m_p & kOwned)
            delete Get();
        m_p = 0;
    }
    uintptr_t m_p = 0;
};

}  // namespace ostrel
