// JobsGUIDData: the "JobsGUID" list of a resource line, the (job ID, resource
// sub-line ID) pairs of the jobs that use the resource, in order. The IDs
// come and go as GuidData objects; the list keeps the GUIDs themselves.
#include "ResourceDataBase.h"
#include "ResourceTypes.h"

#include "common/GuidHash.h"
#include "common/Guarded.h"

#include <kvcom/module.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace kvres {

namespace {

constexpr size_t kMaxPairs = 1u << 20;

struct JobPairHash {
    size_t operator()(const std::pair<GUID, GUID>& p) const noexcept
    {
        return common::GuidHash{}(p.first) * 31u ^ common::GuidHash{}(p.second);
    }
};

using JobPair = std::pair<GUID, GUID>;
using JobPairIndex = std::unordered_map<JobPair, int, JobPairHash>;

struct JobsState {
    std::vector<JobPair> pairs;
    // Where each pair first stands, made by the first search after a change
    // and kept up by appends (the processors search a pair, then append it
    // when it is missing): a plan's resources are searched once per job, not
    // along the whole list. Any other change drops it. Most lists are never
    // searched (a job's own resource line holds one pair): the index is a
    // block of its own, made by the first search, and a copy starts without.
    mutable std::unique_ptr<JobPairIndex> firstAt;
    mutable bool indexed = false;

    JobsState() = default;
    JobsState(JobsState&&) noexcept = default;
    JobsState& operator=(JobsState&&) noexcept = default;
    JobsState(const JobsState& other) : pairs(other.pairs) {}
    JobsState& operator=(const JobsState& other)
    {
        if (this != &other) {
            pairs = other.pairs;
            indexed = false;
        }
        return *this;
    }

    int IndexOf(const JobPair& pair) const
    {
        if (!indexed) {
            if (!firstAt)
                firstAt = std::make_unique<JobPairIndex>();
            firstAt->clear();
            firstAt->reserve(pairs.size());
            for (size_t i = 0; i < pairs.size(); ++i)
                firstAt->emplace(pairs[i], int(i));
            indexed = true;
        }
        auto it = firstAt->find(pair);
        return it == firstAt->end() ? -1 : it->second;
    }
    void InsertAt(size_t index, const JobPair& pair)
    {
        pairs.insert(pairs.begin() + std::ptrdiff_t(index), pair);
        const bool appended = indexed && index + 1 == pairs.size();
        indexed = false;
        if (appended) {
            firstAt->emplace(pair, int(index));
            indexed = true;
        }
    }
    void RemoveAt(size_t index)
    {
        pairs.erase(pairs.begin() + std::ptrdiff_t(index));
        indexed = false;
    }

    void Write(ByteWriter& w) const
    {
        w.U32(uint32_t(pairs.size()));
        for (const auto& [job, subLine] : pairs) {
            w.Guid(job);
            w.Guid(subLine);
        }
    }
    // Write's bytes: the count, then each pair's two GUIDs as they lie.
    size_t Bytes() const noexcept { return 4 + pairs.size() * sizeof(JobPair); }
    // Write's bytes laid out at `out` when they fit in `room`: how many, else 0.
    size_t Lay(uint8_t* out, size_t room) const noexcept
    {
        static_assert(std::endian::native == std::endian::little && sizeof(JobPair) == 32);
        const size_t n = pairs.size();
        if (room < 4 || (room - 4) / sizeof(JobPair) < n)
            return 0;
        const uint32_t count = uint32_t(n);
        std::memcpy(out, &count, 4);
        if (n)
            std::memcpy(out + 4, pairs.data(), n * sizeof(JobPair));
        return 4 + n * sizeof(JobPair);
    }
    bool Read(ByteReader& r)
    {
        uint32_t n;
        if (!r.Count(n, 32) || n > kMaxPairs)
            return false;
        indexed = false;
        pairs.resize(n);
        for (auto& [job, subLine] : pairs)
            if (!r.Guid(job) || !r.Guid(subLine))
                return false;
        return true;
    }
    bool operator==(const JobsState& other) const { return pairs == other.pairs; }
};

bool GuidOf(IUnknown* p, GUID& out) noexcept
{
    kv::ComPtr<IGuidData> id;
    return p && p->QueryInterface(IGuidData::iid, id.PutVoid()) == S_OK && SUCCEEDED(id->GetGUID(&out));
}

HRESULT NewGuidData(const GUID& value, IUnknown** out) noexcept
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IGuidData> id;
    HRESULT hr = CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IID__IData, data.PutVoid());
    if (FAILED(hr))
        return hr;
    if (data->QueryInterface(IGuidData::iid, id.PutVoid()) != S_OK)
        return E_NOINTERFACE;
    if (FAILED(hr = id->SetGUID(value)))
        return hr;
    return data->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(out));
}

class CJobsGUIDData
    : public CResourceData<CJobsGUIDData, JobsState, _IData, IResourceJobLinks, IResourceJobList,
                           IResourceJobPairs> {
public:
    static constexpr const CLSID& kClsid = CLSID_JobsGUIDData;
    static constexpr int kTypeID = DT_JOBS_GUID;
    static constexpr const char16_t* kTypeName = u"JobsGUID";
    static constexpr bool kNumberIsCount = true;
    double Number() const noexcept { return double(m_state.pairs.size()); }

    // Both faces count alike.
    HRESULT GetCount(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = int(m_state.pairs.size());
        return S_OK;
    }
    HRESULT GetAt(int index, IUnknown** jobID, IUnknown** subLineID) noexcept override
    {
        if (!jobID || !subLineID)
            return E_INVALIDARG;
        *jobID = *subLineID = nullptr;
        if (index < 0 || size_t(index) >= m_state.pairs.size())
            return E_INVALIDARG;
        const auto& [job, subLine] = m_state.pairs[size_t(index)];
        HRESULT hr = NewGuidData(job, jobID);
        if (SUCCEEDED(hr) && FAILED(hr = NewGuidData(subLine, subLineID))) {
            (*jobID)->Release();
            *jobID = nullptr;
        }
        return hr;
    }
    HRESULT GetPairIDs(int index, GUID* jobID, GUID* subLineID) noexcept override
    {
        if (!jobID || !subLineID)
            return E_INVALIDARG;
        if (index < 0 || size_t(index) >= m_state.pairs.size())
            return E_INVALIDARG;
        const auto& [job, subLine] = m_state.pairs[size_t(index)];
        *jobID = job;
        *subLineID = subLine;
        return S_OK;
    }
    HRESULT Remove(int index, int) noexcept override
    {
        if (index < 0 || size_t(index) >= m_state.pairs.size())
            return E_INVALIDARG;
        return Edit([&](JobsState& s) {
            s.RemoveAt(size_t(index));
            return S_OK;
        });
    }
    HRESULT Find(IUnknown* jobID, IUnknown* subLineID, int* index) noexcept override
    {
        if (!index)
            return E_INVALIDARG;
        *index = -1;
        GUID job, subLine;
        if (!GuidOf(jobID, job) || !GuidOf(subLineID, subLine))
            return E_INVALIDARG;
        return common::Guarded([&] {
            *index = m_state.IndexOf({job, subLine});
            return S_OK;
        });
    }
    // A pair already in the list is added again: the callers decide.
    HRESULT Insert(int index, IUnknown* jobID, IUnknown* subLineID) noexcept override
    {
        GUID job, subLine;
        if (!GuidOf(jobID, job) || !GuidOf(subLineID, subLine))
            return E_INVALIDARG;
        if (index < 0 || size_t(index) > m_state.pairs.size())
            return E_INVALIDARG;
        return Edit([&](JobsState& s) {
            if (s.pairs.size() >= kMaxPairs)
                return E_OUTOFMEMORY;
            s.InsertAt(size_t(index), {job, subLine});
            return S_OK;
        });
    }

#define KVRES_PLACEHOLDER(name) \
    HRESULT name() noexcept override { return E_NOTIMPL; }
    KVRES_PLACEHOLDER(Links8) KVRES_PLACEHOLDER(Links9) KVRES_PLACEHOLDER(Links10) KVRES_PLACEHOLDER(Links11)
    KVRES_PLACEHOLDER(Links12) KVRES_PLACEHOLDER(Links13) KVRES_PLACEHOLDER(Links14) KVRES_PLACEHOLDER(Links15)
    KVRES_PLACEHOLDER(List7) KVRES_PLACEHOLDER(List8) KVRES_PLACEHOLDER(List9) KVRES_PLACEHOLDER(List10)
    KVRES_PLACEHOLDER(List11) KVRES_PLACEHOLDER(List12) KVRES_PLACEHOLDER(List13) KVRES_PLACEHOLDER(List14)
    KVRES_PLACEHOLDER(List15) KVRES_PLACEHOLDER(List16) KVRES_PLACEHOLDER(List17) KVRES_PLACEHOLDER(List18)
    KVRES_PLACEHOLDER(List19) KVRES_PLACEHOLDER(List20) KVRES_PLACEHOLDER(List22) KVRES_PLACEHOLDER(List23)
    KVRES_PLACEHOLDER(List24) KVRES_PLACEHOLDER(List25) KVRES_PLACEHOLDER(List26) KVRES_PLACEHOLDER(List28)
    KVRES_PLACEHOLDER(List29) KVRES_PLACEHOLDER(List30)
#undef KVRES_PLACEHOLDER

protected:
    ~CJobsGUIDData() override = default;
};

}  // namespace

HRESULT JobsGUIDClassObject(REFIID riid, void** ppv) noexcept
{
    return DataClassObject<CJobsGUIDData>(riid, ppv);
}

}  // namespace kvres
