// The fuzz entry of Pellix's readers. The first byte picks the reader, the
// rest is its input:
//   0  the block LZW decoder, the next byte choosing the output's capacity;
//   1  the compressed block stream read in pieces over a memory stream;
//   2  the data cache's Load over a memory stream (which tells its size);
//   3  the same over a heap stream (which does not);
//   4  line data (a count and line records) in memory, without a data cache;
//   5  line data over a memory stream, with a small data cache;
//   6  an estimate document (a compound file) walked by the document reader.
// With KV_FUZZ_SEEDS set, LLVMFuzzerInitialize writes sound inputs of each
// kind into that folder.
#include "DataCache.h"
#include "StreamCompressor.h"
#include "StreamOnHeap.h"
#include "VsoDocumentReader.h"
#include "model/BlockLzw.h"
#include "model/LineRecordReader.h"

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "../tests/VsoDocumentWriter.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pellix;

// The values are the selector bytes of stored inputs, so a new reader belongs directly before
// Count; inserted earlier, it would send existing inputs to other readers.
enum class Reader : uint8_t { Decoder, BlockStream, CacheOnMemory, CacheOnHeap, LinesInMemory, LinesOnStream, Document, Count };

// The decoder input's first byte, modulo the six entries, picks one: 8 gives index 2 and so 100
// bytes of output.
constexpr size_t kCapacities[] = {0, 1, 100, 30000, kBlockDataSize, 65536};
constexpr size_t kMaxReadBack = 1 << 20;

// Answers a stream over a copy of the data, rewound so that the reader starts at byte 0, or null
// when none can be created. The TRUE hands the memory to the stream, which frees it on its last
// release.
kv::ComPtr<IStream> MemoryStream(const uint8_t* data, size_t size)
{
    kv::ComPtr<IStream> s;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s)))
        return nullptr;
    if (size)
        s->Write(data, ULONG(size), nullptr);
    s->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return s;
}

// Takes the size from Stat and rewinds before reading, because the writer has left the position at
// the end.
std::vector<uint8_t> StreamBytes(IStream* s)
{
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
    s->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    if (!bytes.empty())
        s->Read(bytes.data(), ULONG(bytes.size()), nullptr);
    return bytes;
}

// A refusal by the decoder is a normal result here; only a reported length beyond the capacity
// aborts.
void Decode(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    std::vector<uint8_t> out(kCapacities[data[0] % std::size(kCapacities)]);
    const auto n = LzwDecompress({data + 1, size - 1}, out);
    if (n && *n > out.size())
        std::abort();
}

void ReadBlocks(const uint8_t* data, size_t size)
{
    kv::ComPtr<CStreamCompressor> compressor;
    kv::ComPtr<IStream> reader;
    auto inner = MemoryStream(data, size);
    if (!inner || FAILED(kv::CreateObject(&compressor)) ||
        FAILED(compressor->Init(inner, &reader, int(CompressorMode::Read))))
        return;
    std::vector<uint8_t> piece(5000);
    // Only a failed read ends the loop early, so the limit is what stops a stream that keeps
    // succeeding: at 5000 bytes a piece, after 210 reads.
    for (size_t total = 0; total < kMaxReadBack; total += piece.size())
        if (FAILED(reader->Read(piece.data(), ULONG(piece.size()), nullptr)))
            break;
}

// Input that Load refuses ends quietly; a cache that loaded but cannot be saved is a finding and
// aborts.
void LoadCache(IStream* source)
{
    kv::ComPtr<CDataCache> cache;
    if (FAILED(kv::CreateObject(&cache)) || FAILED(cache->Load(source)))
        return;
    // What loads saves again.
    if (auto out = MemoryStream(nullptr, 0))
        if (FAILED(cache->Save(out)))
            std::abort();
}

void ReadDocument(const uint8_t* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return;
    if (size)
        std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    kv::ComPtr<ILockBytes> bytes;
    // With TRUE the byte array takes over the block and frees it on release. Until that call
    // succeeds the block is still owned here, hence the GlobalFree on this path alone.
    if (FAILED(CreateILockBytesOnHGlobal(block, TRUE, &bytes))) {
        GlobalFree(block);
        return;
    }
    kv::ComPtr<IStorage> root;
    if (FAILED(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)))
        return;
    // The reader's declared failure is expected for damaged documents. Any other exception leaves
    // the harness and is reported as a crash.
    try {
        (void)CVsoDocumentReader().Read(root);
    } catch (const VsoConversionError&) {
    }
}

// The bytes of a sample document written on memory.
std::vector<uint8_t> SampleDocumentBytes()
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> root;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root)))
        return {};
    test::WriteSampleDocument(root, 0x03020000);
    // The commit and the release of the root come before the size is taken, so the byte array
    // holds the finished compound file when it is copied.
    root->Commit(0);
    root = nullptr;
    STATSTG st{};
    bytes->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> out(size_t(st.cbSize.QuadPart));
    ULONG read = 0;
    ULARGE_INTEGER at{};
    if (!out.empty())
        bytes->ReadAt(at, out.data(), ULONG(out.size()), &read);
    // Keeps what was really read; a failed ReadAt leaves the count at zero and gives an empty
    // sample.
    out.resize(read);
    return out;
}

// Plain and Expense records let the loop go on. A huge count over short input is harmless for the
// running time, as the first record past the end comes back Damaged and ends it.
void ReadLines(LineRecordReader& reader)
{
    uint32_t count = 0;
    if (!reader.ReadCount(count))
        return;
    VsoExpense expense;
    for (uint32_t i = 0; i < count; ++i)
        if (const auto verdict = reader.Read(expense);
            verdict == RecordVerdict::Damaged || verdict == RecordVerdict::UnknownCellType)
            return;
}

// Puts the selector in front, the byte that LLVMFuzzerTestOneInput takes off again. A file that
// cannot be opened is skipped.
void WriteSeed(const std::string& path, Reader reader, const std::vector<uint8_t>& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        const uint8_t selector = uint8_t(reader);
        std::fwrite(&selector, 1, 1, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void WriteSeeds(const std::string& dir)
{
    std::vector<uint8_t> text;
    for (const char* s = "Земляные работы; фундаменты; "; text.size() < 3000;)
        text.insert(text.end(), s, s + std::char_traits<char>::length(s));

    std::vector<uint8_t> packed(0x10000);
    // Cuts the buffer to the packed length, or to nothing when packing fails; the capacity choice
    // that Decode expects then goes in front.
    packed.resize(LzwCompress(text, packed).value_or(0));
    packed.insert(packed.begin(), 4);  // capacity 30000
    WriteSeed(dir + "/seed-lzw", Reader::Decoder, packed);

    kv::ComPtr<CStreamCompressor> compressor;
    kv::ComPtr<IStream> writer;
    auto blocks = MemoryStream(nullptr, 0);
    if (blocks && SUCCEEDED(kv::CreateObject(&compressor)) &&
        SUCCEEDED(compressor->Init(blocks, &writer, int(CompressorMode::Write)))) {
        std::vector<uint8_t> more = text;
        // Grows the text past kBlockDataSize so that the seed does not end within the first
        // block's worth of data.
        while (more.size() < kBlockDataSize + 500)
            more.insert(more.end(), text.begin(), text.end());
        writer->Write(more.data(), ULONG(more.size()), nullptr);
        writer->Commit(0);
        WriteSeed(dir + "/seed-blocks", Reader::BlockStream, StreamBytes(blocks));
    }

    // One entry of each kind, a GUID, a string and a font, gives the cache seed something in each
    // pool.
    kv::ComPtr<CDataCache> cache;
    auto saved = MemoryStream(nullptr, 0);
    if (saved && SUCCEEDED(kv::CreateObject(&cache))) {
        int index = 0;
        cache->SetGUID(kv::MakeGuid("19DCE2DE-1C9B-4FEA-A255-7D616941B3AF"), &index);
        kv::Bstr name(u"Фундаменты");
        cache->SetBSTR(name.Get(), &index);
        unsigned char font[common::kFontRecordSize] = {12, 0, 0, 0};
        cache->SetLOGFONT(font, &index);
        cache->Save(saved);
        const auto bytes = StreamBytes(saved);
        WriteSeed(dir + "/seed-cache", Reader::CacheOnMemory, bytes);
        WriteSeed(dir + "/seed-cache-heap", Reader::CacheOnHeap, bytes);
    }

    // Line data of two records: a current-layout expense with a text cell,
    // and an older record with every cell flag clear.
    test::VsoRecordWriter lines;
    lines.out.I32(2);
    test::ExpenseSpec expense;
    expense.labour = {{u"Р1", u"Рабочий", u"чел.-ч", 150, 8.2}};
    expense.materials = {{u"М1", u"Бетон", u"м3", 520.5, 1.02, 1}};
    lines.CurrentRecord(2, [&](test::VsoRecordWriter& w) {
        w.out.U8(1);
        w.out.I32(4);
        w.Expense(2, expense);
    }, {test::kTextCell});
    // A marker other than -1 selects the older layout, and flags of zero announce no parts, so
    // this whole record is six bytes.
    lines.out.I32(1);
    lines.out.U16(0);
    WriteSeed(dir + "/seed-lines", Reader::LinesInMemory, lines.Bytes());
    test::VsoRecordWriter indexed;
    indexed.out.I32(1);
    indexed.CurrentRecord(3, [](test::VsoRecordWriter& w) { w.out.U8(0); }, {test::kTextCell}, true);
    // This record refers to its cell type by index, so it fits only the reader that is given a
    // data cache.
    WriteSeed(dir + "/seed-lines-cached", Reader::LinesOnStream, indexed.Bytes());
    WriteSeed(dir + "/seed-document", Reader::Document, SampleDocumentBytes());
}

}  // namespace

// Runs once before the first input; an empty KV_FUZZ_SEEDS counts as not set.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("KV_FUZZ_SEEDS"); dir && *dir)
        WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Any first byte selects a reader: with seven of them, 9 gives 2, the cache over a memory
    // stream.
    const auto reader = Reader(data[0] % uint8_t(Reader::Count));
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    switch (reader) {
    case Reader::Decoder:
        Decode(rest, restSize);
        break;
    case Reader::BlockStream:
        ReadBlocks(rest, restSize);
        break;
    case Reader::CacheOnMemory:
        if (auto s = MemoryStream(rest, restSize))
            LoadCache(s);
        break;
    case Reader::CacheOnHeap: {
        CStreamOnHeap heap(restSize);
        if (heap.IsValid() && SUCCEEDED(heap.Write(rest, ULONG(restSize), nullptr))) {
            // Writing moved the position to the end; without the rewind Load would find no data.
            heap.SetPosition(0);
            LoadCache(&heap);
        }
        break;
    }
    case Reader::LinesInMemory: {
        // Without a cache the reader expects fonts as full records and cell types as GUIDs in the
        // data.
        LineRecordReader reader(std::span<const uint8_t>(rest, restSize), nullptr);
        ReadLines(reader);
        break;
    }
    case Reader::LinesOnStream: {
        kv::ComPtr<CDataCache> cache;
        auto s = MemoryStream(rest, restSize);
        if (!s || FAILED(kv::CreateObject(&cache)))
            break;
        int index = 0;
        // These are the Text and Composite types of the line reader's table, so indexes that
        // resolve lead into two different value layouts.
        cache->SetGUID(kv::MakeGuid("6B23EC27-8230-11D4-87DE-0050044AA744"), &index);
        cache->SetGUID(kv::MakeGuid("DD2C2514-393E-11D5-A2F3-005004806C81"), &index);
        // The stream and the cache are declared before the reader and so outlive it.
        LineRecordReader reader(s, cache);
        ReadLines(reader);
        break;
    }
    case Reader::Document:
        ReadDocument(rest, restSize);
        break;
    case Reader::Count:
        break;
    }
    return 0;
}
