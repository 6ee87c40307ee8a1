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

#include <cstring>
#include <string>
#include <vector>

namespace pellix::test {

inline const GUID kFormSvod = kv::MakeGuid("FAD4B4A9-2CE1-49DB-8340-B7E3D4A9B861");
inline const GUID kForm4 = kv::MakeGuid("CD6F28B6-AA5C-4F21-ABA0-F0931D31F573");
inline const GUID kExpenses23 = kv::MakeGuid("5E8D9C50-EA3E-44F6-8656-F66AB50D300C");
inline const GUID kExpensesTSN2001 = kv::MakeGuid("156A6364-A2B6-442D-B68B-99A41161BAAB");

constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Both answer what the storage answered; the documents read back tell
// whether they were written as meant.
inline HRESULT WriteStream(IStorage* storage, const char16_t* name, const std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> s;
    HRESULT hr = storage->CreateStream(name, kCreateMode, 0, 0, &s);
    if (SUCCEEDED(hr) && !bytes.empty())
        hr = s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    return hr;
}

inline kv::ComPtr<IStorage> NewStorage(IStorage* parent, const std::u16string& name)
{
    kv::ComPtr<IStorage> s;
    parent->CreateStorage(name.c_str(), kCreateMode, 0, 0, &s);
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
    kv::ComPtr<CStreamCompressor> compressor;
    kv::ComPtr<IStream> writer;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &inner)) || FAILED(kv::CreateObject(&compressor)))
        return {};
    const uint8_t lead[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    inner->Write(lead, 8, nullptr);
    if (FAILED(compressor->Init(inner, &writer, int(CompressorMode::Write))))
        return {};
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

// Records of two positions with resources, an older record between them;
// the cell types as cache indices or as GUIDs.
inline ExpenseSpec SamplePosition(const char16_t* code, double quantity)
{
    ExpenseSpec e;
    e.code = code;
    e.quantity = quantity;
    e.labour = {{u"Р1", u"Рабочий", u"чел.-ч", 150, 8.2}};
    e.machines = {{u"Т1", u"Кран", u"маш.-ч", 900, 0.4}};
    e.materials = {{u"М1", u"Бетон", u"м3", 520.5, 1.02, 1}};
    return e;
}

inline std::vector<uint8_t> SampleLineData(bool cacheIndices)
{
    VsoRecordWriter w;
    w.out.I32(3);
    w.CurrentRecord(2, [](VsoRecordWriter& w) {
        w.out.U8(1), w.out.I32(4);
        w.Expense(2, SamplePosition(u"ФЕР06-01-001", 12));
    }, {kTextCell}, cacheIndices);
    w.out.I32(1), w.out.U16(0);
    w.CurrentRecord(1, [](VsoRecordWriter& w) {
        w.out.U8(1), w.out.I32(4);
        w.Expense(1, SamplePosition(u"ФЕР06-01-002", 3));
    }, {kTextCell}, cacheIndices);
    return w.Bytes();
}

// A "Cache" stream whose GUID pool holds the text cell type.
inline std::vector<uint8_t> CacheWithTextCell()
{
    common::ByteWriter w;
    w.U8(1);
    w.I32(1), w.Guid(kTextCell);
    w.I32(0), w.I32(0);
    return w.TakeBytes();
}

// The sample document: a root "FormSvod" (ID 1) holding a "Form4" (ID 2)
// with two section names and three masters: "Expenses23" 5 in framing (a)
// with a cache, "ExpensesTSN2001" 6 in framing (b) beside a cache it must
// not use, and one of a type outside the table. Form 3 (a child of 1) has no
// storage; form 9 is a second root form.
inline void WriteSampleDocument(IStorage* root, uint32_t version)
{
    WriteStream(root, u"VERSION", Le32(version));
    WriteStream(root, u"FormManagerData",
                FormManagerData({{1, -1, kFormSvod}, {2, 1, kForm4}, {3, 1, kForm4}, {9, -1, kFormSvod}}));
    auto form1 = NewStorage(root, u"Form 1");
    WriteStream(form1, u"MasterList2", MasterList({}));
    auto form9 = NewStorage(root, u"Form 9");
    WriteStream(form9, u"MasterList2", MasterList({}));
    auto form2 = NewStorage(form1, u"Form 2");
    WriteStream(form2, u"SectionNames", SectionNames({u"Земляные работы", u"Фундаменты"}));
    WriteStream(form2, u"MasterList2",
                MasterList({{kExpenses23, 5}, {kv::MakeGuid("12345678-0000-0000-0000-000000000000"), 7},
                            {kExpensesTSN2001, 6}}));
    auto master5 = NewStorage(form2, u"Expenses23 5");
    WriteStream(master5, u"Settings", Settings(3, 2024, 1));
    WriteStream(master5, u"Cache", CacheWithTextCell());
    WriteStream(master5, u"Lines", BlockFramedLines(SampleLineData(true)));
    auto master6 = NewStorage(form2, u"ExpensesTSN2001 6");
    WriteStream(master6, u"Settings", Settings(12, 2001, 0));
    WriteStream(master6, u"Cache", CacheWithTextCell());
    WriteStream(master6, u"Lines", PackedLines(SampleLineData(false)));
}

}  // namespace pellix::test
