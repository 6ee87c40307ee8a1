// Builds Vessora estimate documents for the tests, storage by storage and
// stream by stream: the version, the form records, section names, master
// lists, settings, caches and line data in both framings.
#pragma once

#include "StreamCompressor.h"
#include "model/BlockLzw.h"

#include "VsoRecordWriter.h"

#include "common/StringConverter.h"

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellix::test {

inline const GUID kFormSvod = kv::MakeGuid("FAD4B4A9-2CE1-49DB-8340-B7E3D4A9B861");
inline const GUID kForm4 = kv::MakeGuid("CD6F28B6-AA5C-4F21-ABA0-F0931D31F573");
inline const GUID kExpenses23 = kv::MakeGuid("5E8D9C50-EA3E-44F6-8656-F66AB50D300C");
inline const GUID kExpensesTSN2001 = kv::MakeGuid("156A6364-A2B6-442D-B68B-99A41161BAAB");

constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

inline void WriteStream(IStorage* storage, const char16_t* name, const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> s;
    ASSERT_EQ(storage->CreateStream(name, kCreateMode, 0, 0, &s), S_OK);
    if (!bytes.empty()) {
        ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    }
}

inline kv::ComPtr<IStorage> NewStorage(IStorage* parent, const std::u16string& name)
{
    kv::ComPtr<IStorage> s;
    EXPECT_EQ(parent->CreateStorage(name.c_str(), kCreateMode, 0, 0, &s), S_OK);
    return s;
}

inline std::vector<uint8_t> Le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

struct FormRecordSpec {
    int32_t id;
    int32_t parentId;
    GUID type;
};

inline std::vector<uint8_t> FormManagerData(const std::vector<FormRecordSpec>& forms)
{
    common::ByteWriter w;
    w.I32(0);
    w.I32(int32_t(forms.size()));
    for (const auto& f : forms)
        w.I32(f.id), w.I32(f.parentId), w.Guid(f.type);
    return w.TakeBytes();
}

inline std::vector<uint8_t> SectionNames(const std::vector<std::u16string>& names)
{
    common::ByteWriter w;
    w.I32(int32_t(names.size()));
    common::CStringConverter converter;
    for (const auto& n : names) {
        const char* ansi = converter.ToNarrow(n.c_str());
        w.I32(int32_t(std::strlen(ansi)));
        w.Raw(ansi, std::strlen(ansi));
    }
    return w.TakeBytes();
}

struct MasterEntry {
    GUID type;
    int32_t id;
};

inline std::vector<uint8_t> MasterList(const std::vector<MasterEntry>& masters)
{
    common::ByteWriter w;
    w.I32(int32_t(masters.size()));
    for (const auto& m : masters)
        w.Guid(m.type), w.I32(m.id);
    return w.TakeBytes();
}

inline std::vector<uint8_t> Settings(int32_t month, int32_t year, int32_t section)
{
    common::ByteWriter w;
    w.I32(0), w.I32(month), w.I32(year), w.I32(section);
    return w.TakeBytes();
}

// "Lines" in framing (a): -1, -1, then a block stream of the line data.
inline std::vector<uint8_t> BlockFramedLines(const std::vector<uint8_t>& lineData)
{
    kv::ComPtr<IStream> inner;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &inner), S_OK);
    const uint8_t lead[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    inner->Write(lead, 8, nullptr);
    kv::ComPtr<CStreamCompressor> compressor;
    kv::ComPtr<IStream> writer;
    EXPECT_EQ(kv::CreateObject(&compressor), S_OK);
    EXPECT_EQ(compressor->Init(inner, &writer, int(CompressorMode::Write)), S_OK);
    writer->Write(lineData.data(), ULONG(lineData.size()), nullptr);
    writer->Commit(0);
    STATSTG st{};
    inner->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
    inner->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    inner->Read(bytes.data(), ULONG(bytes.size()), nullptr);
    return bytes;
}

// "Lines" in framing (b): U, P, then the packed bytes; `statedLength`
// replaces U when given.
inline std::vector<uint8_t> PackedLines(const std::vector<uint8_t>& lineData, std::optional<int32_t> statedLength = {})
{
    std::vector<uint8_t> packed(lineData.size() * 2 + 64);
    packed.resize(LzwCompress(lineData, packed).value());
    common::ByteWriter w;
    w.I32(statedLength.value_or(int32_t(lineData.size())));
    w.I32(int32_t(packed.size()));
    w.Raw(packed.data(), packed.size());
    return w.TakeBytes();
}

}  // namespace pellix::test
