// The members of CSharedRecord that reach the table of shared records; the
// source of each record type includes this and instantiates the template.
#pragma once

#include "SharedRecord.h"

#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

namespace ostrel {

template <class TRecord, class THash, size_t kMostShared>
struct CSharedRecord<TRecord, THash, kMostShared>::STable {
    std::mutex mutex;
    // Nodes never move: handles point into them.
    std::unordered_set<TRecord, THash> records;
};

template <class TRecord, class THash, size_t kMostShared>
typename CSharedRecord<TRecord, THash, kMostShared>::STable& CSharedRecord<TRecord, THash, kMostShared>::Table()
{
    static auto* table = new STable;
    return *table;
}

template <class TRecord, class THash, size_t kMostShared>
void CSharedRecord<TRecord, THash, kMostShared>::Assign(TRecord&& record)
{
    uintptr_t p = 0;
    if (!(record == TRecord{})) {
        STable& table = Table();
        std::lock_guard lock(table.mutex);
        auto it = table.records.find(record);
        if (it == table.records.end() && table.records.size() < kMostShared)
            it = table.records.insert(std::move(record)).first;
        if (it != table.records.end())
            p = reinterpret_cast<uintptr_t>(&*it);
        else
            p = reinterpret_cast<uintptr_t>(new TRecord(std::move(record))) | kOwned;
    }
    Drop();
    m_p = p;
}

template <class TRecord, class THash, size_t kMostShared>
void CSharedRecord<TRecord, THash, kMostShared>::CopyFrom(const CSharedRecord& other)
{
    if (this == &other)
        return;
    if (other.m_p & kOwned)
        Assign(TRecord(*other.Get()));
    else
        AssignShared(other.Get());
}

}  // namespace ostrel
