/*
 * Holds the undo stack as a list of steps, each a map from object ID to the bytes that object
 * wrote. A checkpoint passes the driver to the roots as a buffer, and they fill the new step
 * through BeginObject and Write. Undo and Redo both run MoveTo, in which the roots ask HasObject
 * and read through OpenObject. Later steps hold changed objects only, so the state at a step is
 * found by searching backwards. m_writing and m_loading mark the two phases and keep them from
 * overlapping.
 */
#include "UndoDriver.h"

#include "TypeInfos.h"
#include "common/Guarded.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace kvhost {

namespace {

// One stored record, read from its start. The texts ReadString lends stay
// with the reader until it goes.
class CUndoRecord : public kv::ComImpl<CUndoRecord, IUndoBuffer> {
public:
    // Takes a copy of the bytes, so the reader stays usable after its step is dropped from the
    // stack.
    explicit CUndoRecord(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}

    HRESULT NewObjectID(int*) noexcept override { return E_UNEXPECTED; }
    HRESULT BeginObject(int) noexcept override { return E_UNEXPECTED; }
    HRESULT Read(void* pv, ULONG cb) noexcept override
    {
        if (!pv && cb)
            return E_INVALIDARG;
        // m_pos never passes the end, so the subtraction cannot wrap, whereas m_pos + cb could.
        // With 10 bytes and m_pos at 6, asking for 5 fails and the position stays at 6.
        if (cb > m_bytes.size() - m_pos)
            return E_FAIL;  // a reader that asks for more than was written has a fault
        if (cb)
            std::memcpy(pv, m_bytes.data() + m_pos, cb);
        m_pos += cb;
        return S_OK;
    }
    HRESULT ReadString(LPWSTR* text) noexcept override
    {
        if (!text)
            return E_INVALIDARG;
        *text = nullptr;
        uint32_t n = 0;
        HRESULT hr = Read(&n, sizeof n);
        if (FAILED(hr))
            return hr;
        // Checked before the text is allocated, and by division so that n * 2 cannot overflow: 9
        // bytes left allow at most 4 characters.
        if (n > (m_bytes.size() - m_pos) / 2)
            return E_FAIL;
        KV_TRY(common::Guarded([&] {
            std::u16string t(n, u'\0');
            Read(t.data(), n * 2);
            m_texts.push_back(std::move(t));
            return S_OK;
        }, E_OUTOFMEMORY));
        *text = m_texts.back().data();
        return S_OK;
    }
    HRESULT Write(const void*, ULONG) noexcept override { return E_UNEXPECTED; }
    HRESULT WriteString(LPCWSTR) noexcept override { return E_UNEXPECTED; }

protected:
    ~CUndoRecord() override = default;

private:
    std::vector<BYTE> m_bytes;
    size_t m_pos = 0;
    // A deque does not move its elements when one is added at the end. In a vector, growth would
    // move short strings, whose characters lie inside the object, and break pointers already lent.
    std::deque<std::u16string> m_texts;
};

}  // namespace

HRESULT CUndoDriver::AddRoot(IUnknown* object) noexcept
{
    kv::ComPtr<IPersistUndo> u;
    if (!object)
        return E_INVALIDARG;
    if (object->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
        return E_NOINTERFACE;
    // Roots are compared by their IPersistUndo pointer, so an object must return the same one at
    // each query.
    for (auto& r : m_roots)
        if (r.Get() == u.Get())
            return S_FALSE;
    KV_TRY(common::Guarded([&] {
        m_roots.push_back(u);
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CUndoDriver::RemoveRoot(IUnknown* object) noexcept
{
    kv::ComPtr<IPersistUndo> u;
    if (!object || object->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
        return E_INVALIDARG;
    for (auto it = m_roots.begin(); it != m_roots.end(); ++it)
        if (it->Get() == u.Get()) {
            // Steps already taken keep the object's records; it is just no longer called.
            m_roots.erase(it);
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT CUndoDriver::Checkpoint(LPCOLESTR name) noexcept
{
    if (m_writing || m_loading)
        return E_UNEXPECTED;
    Step step;
    KV_TRY(common::Guarded([&] {
        step.name = name ? std::u16string(name) : std::u16string();
        return S_OK;
    }, E_OUTOFMEMORY));
    const bool first = m_steps.empty();
    // The first step holds everything; later ones what changed since.
    const int flags = UNDO_BEGIN_OBJECT | (first ? 0 : UNDO_SAVE_IF_MODIFIED);
    m_writing = &step;
    m_current = 0;
    HRESULT hr = S_OK;
    // Iterates over a copy, so a root may add or remove roots during its SaveUndo, and the
    // references keep each one alive until the loop ends.
    std::vector<kv::ComPtr<IPersistUndo>> roots = m_roots;
    for (auto& r : roots)
        if (FAILED(hr = r->SaveUndo(this, flags)))
            break;
    m_writing = nullptr;
    m_current = 0;
    if (FAILED(hr))
        return hr;
    // Nothing changed, so no step is added and the steps open to redo survive. The first step is
    // kept even when empty, as the base to return to.
    if (!first && step.records.empty())
        return S_FALSE;
    KV_TRY(common::Guarded([&] {
        // With four steps and m_pos at 1, this keeps steps 0 and 1, and the new one becomes step
        // 2.
        if (!first)
            m_steps.resize(m_pos + 1);  // steps that were undone are gone
        m_steps.push_back(std::move(step));
        return S_OK;
    }, E_OUTOFMEMORY));
    m_pos = m_steps.size() - 1;
    return S_OK;
}

const std::vector<BYTE>* CUndoDriver::Latest(int id, size_t upTo) const noexcept
{
    // The callers make sure that there is a step, since size() - 1 would wrap on an empty list.
    // With upTo at 1, i starts at 2 and the body looks at step 1, then step 0.
    for (size_t i = std::min(upTo, m_steps.size() - 1) + 1; i-- > 0;) {
        auto it = m_steps[i].records.find(id);
        if (it != m_steps[i].records.end())
            return &it->second;
    }
    return nullptr;
}

HRESULT CUndoDriver::MoveTo(size_t target) noexcept
{
    if (m_writing || m_loading)
        return E_UNEXPECTED;
    // Opens HasObject and OpenObject to the roots, and makes a Checkpoint, Clear or further move
    // from inside LoadUndo fail.
    m_loading = true;
    m_from = m_pos;
    m_target = target;
    HRESULT hr = S_OK;
    std::vector<kv::ComPtr<IPersistUndo>> roots = m_roots;
    for (auto& r : roots)
        if (FAILED(hr = r->LoadUndo(this, 0)))
            break;
    m_loading = false;
    // A root that failed half-way is at no step at all; the stack still
    // counts from the target so that the next move restores it whole.
    m_pos = target;
    return hr;
}

HRESULT CUndoDriver::Undo() noexcept
{
    if (m_steps.empty() || m_pos == 0)
        return S_FALSE;
    return MoveTo(m_pos - 1);
}

HRESULT CUndoDriver::Redo() noexcept
{
    if (m_steps.empty() || m_pos + 1 >= m_steps.size())
        return S_FALSE;
    return MoveTo(m_pos + 1);
}

// Step 0 is the base state and cannot be undone, so the position is itself the count.
HRESULT CUndoDriver::GetUndoCount(int* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int(m_pos);
    return S_OK;
}

HRESULT CUndoDriver::GetRedoCount(int* count) noexcept
{
    // With four steps and m_pos at 1, steps 2 and 3 are left to redo.
    if (!count)
        return E_INVALIDARG;
    *count = m_steps.empty() ? 0 : int(m_steps.size() - 1 - m_pos);
    return S_OK;
}

HRESULT CUndoDriver::GetUndoName(BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    if (m_pos == 0)
        return S_FALSE;
    // The name belongs to the step that Undo would take back, which is the one the objects are at.
    return OutBstr(m_steps[m_pos].name, name);
}

HRESULT CUndoDriver::Clear() noexcept
{
    if (m_writing || m_loading)
        return E_UNEXPECTED;
    // m_nextID runs on, so IDs that objects still hold are not given out again. The next
    // checkpoint is a first one and asks for everything.
    m_steps.clear();
    m_pos = 0;
    return S_OK;
}

// ---- writing --------------------------------------------------------------

HRESULT CUndoDriver::NewObjectID(int* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    *id = m_nextID++;
    return S_OK;
}

HRESULT CUndoDriver::BeginObject(int id) noexcept
{
    if (!m_writing)
        return E_UNEXPECTED;
    // 0 is kept for "no object begun" in m_current, and NewObjectID starts at 1.
    if (id <= 0)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        // Beginning an object twice in one step discards what it wrote before. The entry exists
        // from here on, so an object that writes nothing still counts as changed.
        m_writing->records[id].clear();
        return S_OK;
    }, E_OUTOFMEMORY));
    m_current = id;
    return S_OK;
}

HRESULT CUndoDriver::Write(const void* pv, ULONG cb) noexcept
{
    if (!m_writing || m_current == 0)
        return E_UNEXPECTED;
    if (!pv && cb)
        return E_INVALIDARG;
    // BeginObject has made this entry, so the lookup inserts nothing and cannot throw outside the
    // guard.
    auto& r = m_writing->records[m_current];
    KV_TRY(common::Guarded([&] {
        const BYTE* p = static_cast<const BYTE*>(pv);
        r.insert(r.end(), p, p + cb);
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CUndoDriver::WriteString(LPCWSTR text) noexcept
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    // A string is stored as a 32-bit count and then its characters without a terminator, as
    // ReadString expects: "ab" takes 4 + 4 bytes. Null is stored as count 0 and comes back as an
    // empty string.
    uint32_t len = uint32_t(n);
    HRESULT hr = Write(&len, sizeof len);
    return FAILED(hr) ? hr : Write(text, ULONG(n * 2));
}

// ---- reading --------------------------------------------------------------

HRESULT CUndoDriver::HasObject(int id) noexcept
{
    if (!m_loading || m_steps.empty())
        return S_FALSE;
    // Only what changed between the two steps is restored: a record in one
    // of the steps being crossed, and a state to go back (or on) to.
    size_t lo = std::min(m_from, m_target), hi = std::max(m_from, m_target);
    bool crossed = false;
    // The lower step is not tested, as its records hold at both ends of the move. Between steps 1
    // and 3, in either direction, steps 2 and 3 are looked at.
    for (size_t i = lo + 1; i <= hi && !crossed; ++i)
        crossed = m_steps[i].records.count(id) != 0;
    // An object first saved in step 2 is crossed on the way back to step 1 but has no earlier
    // record, so the answer is S_FALSE.
    return crossed && Latest(id, m_target) ? S_OK : S_FALSE;
}

HRESULT CUndoDriver::OpenObject(int id, IUndoBuffer** buf) noexcept
{
    if (!buf)
        return E_INVALIDARG;
    *buf = nullptr;
    if (!m_loading || m_steps.empty())
        return E_UNEXPECTED;
    // Does not ask whether the object changed: any object with a record at or before the target
    // can be opened.
    const std::vector<BYTE>* r = Latest(id, m_target);
    if (!r)
        return E_INVALIDARG;
    CUndoRecord* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, *r);
    if (SUCCEEDED(hr))
        *buf = p;
    return hr;
}

}  // namespace kvhost
