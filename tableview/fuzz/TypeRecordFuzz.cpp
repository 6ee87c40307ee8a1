// libFuzzer entry over the view type readers. The first byte chooses the
// reader: 0 to 4 a cell, line, master, GUI description or form record from a
// memory stream (as a clipboard block or a type's Load reads it), 5 the
// manager's two streams, 6 and up the undo records of the manager, taken
// from the rest as a list of records (u16 length, then the bytes) that
// object IDs 1, 2, ... name. Whatever reads must write and read again.
#include "types/TypeStreams.h"
#include "types/TypeUndo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace tavrin::types;

kv::ComPtr<IStream> StreamOf(const uint8_t* data, size_t size)
{
    // At least one byte is asked for, because a movable block of zero bytes is created as
    // discarded and has no memory behind it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block)
        return nullptr;
    if (size)
        std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    kv::ComPtr<IStream> stream;
    // TRUE hands the block to the stream, which frees it on its last release.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)))
        return nullptr;
    // The stream takes its first length from GlobalSize, which may be larger than what was asked
    // for. Cutting it to `size` makes a reader meet the end exactly where the input ends.
    ULARGE_INTEGER length{};
    length.QuadPart = size;
    stream->SetSize(length);
    return stream;
}

// Reads the first time from a stream and the second time from the written bytes in memory. Only
// the success of the second read is checked; the two records are not compared.
template <class Record>
void RoundTrip(const uint8_t* data, size_t size)
{
    Record record;
    if (FAILED(ReadStream(StreamOf(data, size).Get(), record)))
        return;
    common::ByteWriter out;
    WriteRecord(out, record);
    Record again;
    common::ByteReader in(out.Bytes());
    if (FAILED(ReadRecord(in, again)))
        std::abort();
}

// One buffer per stored record, each read from its own start.
class CRecord : public kv::ComImpl<CRecord, IUndoBuffer> {
public:
    explicit CRecord(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    HRESULT NewObjectID(int*) noexcept override { return E_NOTIMPL; }
    HRESULT BeginObject(int) noexcept override { return E_NOTIMPL; }
    HRESULT Read(void* pv, ULONG cb) noexcept override
    {
        // All or nothing: a short read fails without moving m_pos. As m_pos never passes the size,
        // the subtraction cannot wrap.
        if (m_bytes.size() - m_pos < cb)
            return E_FAIL;
        std::memcpy(pv, m_bytes.data() + m_pos, cb);
        m_pos += cb;
        return S_OK;
    }
    // Collects UTF-16 units up to a zero unit, so the bytes 41 00 00 00 give "A". The text stays
    // owned by this record and holds only until the next ReadString or the record's release.
    // Without a terminator the call fails, *text is left alone and the units read stay consumed.
    HRESULT ReadString(LPWSTR* text) noexcept override
    {
        m_text.clear();
        for (char16_t c = 0; SUCCEEDED(Read(&c, 2));) {
            if (!c) {
                *text = m_text.data();
                return S_OK;
            }
            m_text.push_back(c);
        }
        return E_FAIL;
    }
    HRESULT Write(const void*, ULONG) noexcept override { return E_NOTIMPL; }
    HRESULT WriteString(LPCWSTR) noexcept override { return E_NOTIMPL; }

protected:
    ~CRecord() override = default;

private:
    std::vector<uint8_t> m_bytes;
    std::u16string m_text;
    size_t m_pos = 0;
};

class CStates : public kv::ComImpl<CStates, IUndoStorage> {
public:
    CStates(const uint8_t* data, size_t size)
    {
        // The length is little-endian and cut to what is left: 03 00 AA BB CC 05 00 DD gives a
        // record of three bytes, then one cut from five bytes to one. A single byte left over at
        // the end is ignored, and a zero length makes an empty record that still takes up an ID.
        for (size_t at = 0; at + 2 <= size;) {
            const size_t n = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
            m_records.emplace_back(data + at + 2, data + at + 2 + n);
            at += 2 + n;
        }
    }
    HRESULT HasObject(int id) noexcept override
    {
        // IDs count from 1, so ID 1 is m_records[0]. The test for id >= 1 comes first, which keeps
        // negative IDs away from the cast to size_t.
        return id >= 1 && size_t(id) <= m_records.size() ? S_OK : S_FALSE;
    }
    HRESULT OpenObject(int id, IUndoBuffer** buffer) noexcept override
    {
        // Compared with S_OK because S_FALSE, the answer for an unknown ID, is a success code that
        // FAILED would let through.
        if (HasObject(id) != S_OK)
            return E_FAIL;
        CRecord* record = nullptr;
        // Each call makes a new record with its own copy of the bytes, so an ID opened twice is
        // read from its start both times. The caller takes over the reference.
        HRESULT hr = kv::CreateObject(&record, m_records[id - 1]);
        if (FAILED(hr))
            return hr;
        *buffer = record;
        return S_OK;
    }

protected:
    ~CStates() override = default;

private:
    std::vector<std::vector<uint8_t>> m_records;
};

void Undo(const uint8_t* data, size_t size)
{
    TypeSet types;
    // Names the first record of the input as the object to start from.
    types.undoID = 1;
    CStates* states = nullptr;
    if (FAILED(kv::CreateObject(&states, data, size)))
        return;
    // The result is ignored: broken records may be refused, and only a crash or a sanitizer report
    // counts.
    LoadTypesUndo(states, 0, types);
    states->Release();
}

void Storage(const uint8_t* data, size_t size)
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage)))
        return;
    // The form stream gets the first half and the master stream the rest, so five bytes are split
    // into two and three.
    const size_t half = size / 2;
    for (const auto& [name, from, n] : {std::tuple{kFormStream, data, half}, std::tuple{kMasterStream, data + half, size - half}}) {
        // Declared inside the loop so that each stream is closed before ReadTypeStreams; a stream
        // still held open exclusively could not be opened again.
        kv::ComPtr<IStream> stream;
        ULONG written = 0;
        if (FAILED(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)) ||
            FAILED(stream->Write(from, ULONG(n), &written)))
            return;
    }
    TypeSet types;
    if (FAILED(ReadTypeStreams(storage, types)))
        return;
    // Writes into the storage just read, so saving must also cope with streams that already exist.
    if (FAILED(WriteTypeStreams(storage, types)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (data[0]) {
    case 0: RoundTrip<CCellTblViewTypeData>(rest, n); break;
    case 1: RoundTrip<CLineTblViewTypeData>(rest, n); break;
    case 2: RoundTrip<CMasterTblViewTypeData>(rest, n); break;
    case 3: RoundTrip<CGuiDescriptionData>(rest, n); break;
    case 4: RoundTrip<CFormTblViewTypeData>(rest, n); break;
    case 5: Storage(rest, n); break;
    // Takes 250 of the 256 values of the first byte. With no bytes after it there are no records,
    // and ID 1 is then unknown.
    default: Undo(rest, n); break;
    }
    return 0;
}
