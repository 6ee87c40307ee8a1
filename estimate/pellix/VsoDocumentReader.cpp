/*
 * Turns an estimate document's storage tree into a VsoDocument. Read checks the version, takes the
 * flat form list from ReadFormRecords and walks it as a tree; ReadForm and ReadMaster go down from
 * each form storage to the masters in it. ReadMasterData takes the price month and year and opens
 * the line streams, ReadLines undoes one of two packings, and ReadExpenses collects the records.
 * Fail ends the whole read with a VsoConversionError, while forms whose storage does not open,
 * unlisted types and whole-packed lines that do not unpack are passed over.
 */
#include "VsoDocumentReader.h"

#include "DataCache.h"
#include "StreamCompressor.h"
#include "StreamOnHeap.h"
#include "VsoMessages.h"
#include "model/BlockLzw.h"

#include "common/ByteIO.h"
#include "common/StreamLength.h"
#include "common/StringConverter.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>

#include <algorithm>

namespace pellix {

namespace {

// Structured storage wants STGM_SHARE_EXCLUSIVE for streams and storages opened inside another
// storage, so despite the name nothing is shared here.
constexpr DWORD kReadShared = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadTransacted = STGM_READ | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED;
constexpr int32_t kNoParent = -1;
constexpr int32_t kBlockFraming = -1;
// Id, parent id and GUID: 4 + 4 + 16 bytes.
constexpr size_t kFormRecordSize = 24;
// GUID and id: 16 + 4 bytes.
constexpr size_t kMasterEntrySize = 20;
// Three 32-bit numbers stand before the section index in "Settings"; ReadMasterData reads these
// same twelve bytes.
constexpr int32_t kSectionIndexOffset = 12;

// For masters the name is also the first part of the storage name, so a changed spelling there
// makes the storage impossible to find.
struct TypeName {
    GUID type;
    const char16_t* name;
};

constexpr TypeName kFormTypes[] = {
    {kv::MakeGuid("FAD4B4A9-2CE1-49DB-8340-B7E3D4A9B861"), u"FormSvod"},
    {kv::MakeGuid("15DC2143-2850-4BE4-B51B-C4B9BAF730FF"), u"FormObj"},
    {kv::MakeGuid("CD6F28B6-AA5C-4F21-ABA0-F0931D31F573"), u"Form4"},
    {kv::MakeGuid("D0BD10E1-683F-410C-BBCC-445B98E6361C"), u"FormStmt"},
};

// Searched from the first row: several names stand under two GUIDs.
constexpr TypeName kMasterTypes[] = {
    {kv::MakeGuid("FF32A9CC-2E1C-44A1-897B-78F442BFDFAA"), u"Expenses"},
    {kv::MakeGuid("A2ED0536-F072-491A-A3C5-026B7687D575"), u"Expenses11M"},
    {kv::MakeGuid("2C287AB8-C69F-4EFA-8372-B4AE8ED6B32A"), u"Expenses11PI"},
    {kv::MakeGuid("297E1201-E654-433A-ACAB-D7F2708E08E7"), u"Expenses2"},
    {kv::MakeGuid("10C114C5-6CE8-40F1-814A-E76ED5F6E2A7"), u"Expenses2M"},
    {kv::MakeGuid("D194627F-7000-4B66-A65F-8F32FD2164C0"), u"Expenses2M"},
    {kv::MakeGuid("B3412C5D-759C-4199-8A90-B35FCDB32A52"), u"Expenses13B"},
    {kv::MakeGuid("8674CA5A-C954-4EE4-B31D-3E933C446F7D"), u"Expenses15"},
    {kv::MakeGuid("8205C22D-6512-488D-B9F7-43E826A3E651"), u"Expenses7"},
    {kv::MakeGuid("2440A72B-F365-45D0-B556-F9D7A7EF73B4"), u"Expenses3"},
    {kv::MakeGuid("9F328FC9-73E7-4CF8-A1B0-EBE18B0E9BFD"), u"Expenses3M"},
    {kv::MakeGuid("20F7341F-53DC-4277-991A-40C1D71E9FDD"), u"Expenses3M"},
    {kv::MakeGuid("156A6364-A2B6-442D-B68B-99A41161BAAB"), u"ExpensesTSN2001"},
    {kv::MakeGuid("8FD6C50F-71BD-4B18-B9D5-BD3CB8DB8DB7"), u"ExpensesTSN2001_7"},
    {kv::MakeGuid("B71FFEA9-B664-4FDD-8881-16FEA5424ECC"), u"ExpensesTSN2001_9"},
    {kv::MakeGuid("ADDF33E7-DB4E-4A3A-ADBF-62172B56CCBD"), u"Expenses2B"},
    {kv::MakeGuid("0C18D548-4138-4ED6-A6CB-AD22085912DC"), u"ExpensesKS2"},
    {kv::MakeGuid("690545E0-638A-483C-98A1-ECA65C73517D"), u"ExpensesKS2M"},
    {kv::MakeGuid("F73A3D62-3B64-4C3B-8623-C42AAC0E0C59"), u"ExpensesKS2M"},
    {kv::MakeGuid("8195B2A5-F459-4714-9070-FB4401D984D9"), u"Expenses10"},
    {kv::MakeGuid("63939189-28F1-409D-8A32-DA23056269F6"), u"Expenses9"},
    {kv::MakeGuid("E89F4AA6-7268-40BB-9599-CBD2725778D9"), u"Expenses15I"},
    {kv::MakeGuid("A83DE64A-804B-4176-A0BD-375CCF030A29"), u"ExpenseRPP"},
    {kv::MakeGuid("1CD42E1F-E401-492B-B566-403E8AA64A32"), u"Expenses7"},
    {kv::MakeGuid("D86EB854-A9D5-4D42-97FA-B99DA6407EA9"), u"Expenses15Eq"},
    {kv::MakeGuid("41229C1A-9E0E-4D9E-B032-DDED6FC1159C"), u"ExpensesMTSN_11"},
    {kv::MakeGuid("2F555110-D927-4F21-B8A0-09A5A2DE917A"), u"ResourceList"},
    {kv::MakeGuid("99D98697-C574-41EC-B3CE-B6BB779BB41E"), u"ResourceList"},
    {kv::MakeGuid("1FCE9D26-CAA3-4D2F-B9E5-06CD653FC33D"), u"ExpensesTSN2001_7New"},
    {kv::MakeGuid("3BEC5AC1-A0DA-44F4-93A5-2C8546DDECA5"), u"ExpensesTSN2001_9New"},
    {kv::MakeGuid("BDC5ADD2-F40C-417A-A916-A0BF77D5E3E2"), u"ExpensesTSN2001_9NewF"},
    {kv::MakeGuid("AE59DA5F-A3B4-41A9-B538-111A89144DC4"), u"ExpensesTSN2001_8"},
    {kv::MakeGuid("C27FCD08-0C08-4EFB-B0E0-5C80C4836436"), u"ExpensesMTSN_1A"},
    {kv::MakeGuid("8D2F8D21-A18A-4602-9561-9791680F09FE"), u"ExpensesMTSN_12"},
    {kv::MakeGuid("F99A61A5-7537-4725-800F-DFE607E45C12"), u"ExpensesMTSN_12New"},
    {kv::MakeGuid("5A17B6C2-D09C-4238-9F08-9FDD155BFC18"), u"Expenses15PI"},
    {kv::MakeGuid("B3BD849C-96B6-43A2-A0E9-DE813713871B"), u"Expenses15EqPI"},
    {kv::MakeGuid("C74D8191-EB2D-4441-BD9D-F9E7688278A5"), u"Expenses15IndPI"},
    {kv::MakeGuid("5E8D9C50-EA3E-44F6-8656-F66AB50D300C"), u"Expenses23"},
    {kv::MakeGuid("93F5A6BE-910B-4F85-B827-7F0BED162C67"), u"ExpenseMasterRes13"},
    {kv::MakeGuid("C395165F-A81E-4620-A528-C112325938EB"), u"ExpenseMasterRes14"},
    {kv::MakeGuid("EDAFFA15-B305-4916-8D80-8C292223FC11"), u"ExpenseMasterLbr"},
    {kv::MakeGuid("5822D9D9-EAAC-4EC4-80BD-58656EA7FFCB"), u"ExpensesTSN2001New"},
    {kv::MakeGuid("0D2C9484-D4FA-46A3-A039-C2A70B7CD1CF"), u"ExpensesTSN2001_34"},
};

// Compares row by row and answers nullptr for an unlisted GUID, which the callers take as a sign
// to skip the content, not as an error.
template <size_t N>
const char16_t* Lookup(const TypeName (&table)[N], const GUID& type) noexcept
{
    for (const TypeName& row : table)
        if (row.type == type)
            return row.name;
    return nullptr;
}

[[noreturn]] void Fail(std::u16string_view pattern, HRESULT hr = S_OK, std::u16string_view name = {})
{
    throw VsoConversionError(FailureText(pattern, hr, name));
}

// Answers null on failure and leaves the code in hr, so each caller decides: "Lines" must be
// there, while "SectionNames" and "Cache" may be missing.
kv::ComPtr<IStream> OpenStream(IStorage* storage, const char16_t* name, HRESULT& hr)
{
    kv::ComPtr<IStream> s;
    hr = storage->OpenStream(name, nullptr, kReadShared, 0, &s);
    return SUCCEEDED(hr) ? s : nullptr;
}

std::u16string Decimal(int32_t v)
{
    const std::string text = std::to_string(v);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

VsoDocument CVsoDocumentReader::Read(IStorage* root)
{
    VsoDocument doc;
    HRESULT hr = S_OK;
    auto version = OpenStream(root, u"VERSION", hr);
    if (!version)
        Fail(kMsgVersionOpen, hr);
    if (FAILED(hr = common::ReadLE32(version.Get(), doc.version)))
        Fail(kMsgVersionRead, hr);
    if (doc.version < kOldestVsoVersion)
        Fail(kMsgVersionTooOld);

    const std::vector<FormRecord> records = ReadFormRecords(root);
    // The walk starts at the first record with parent -1. Without one the document is returned
    // with its version and no forms.
    const auto first = std::find_if(records.begin(), records.end(), [](const FormRecord& r) { return r.parentId == kNoParent; });
    if (first == records.end())
        return doc;

    // Depth first with a stack of its own: a form's children follow it in
    // the order of the records, each record at most once, so a damaged
    // parent list can neither loop nor nest deeper than the stack holds.
    struct Pending {
        size_t record;
        // Holds the parent's storage open until this form's turn comes, since the form's own
        // storage lies inside it.
        kv::ComPtr<IStorage> parent;
    };
    std::vector<bool> taken(records.size());
    std::vector<Pending> pending{{size_t(first - records.begin()), root}};
    // Marks the start as used: with an id of -1 it would otherwise turn up as its own child.
    taken[pending[0].record] = true;
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        const FormRecord& record = records[next.record];
        kv::ComPtr<IStorage> storage;
        const std::u16string storageName = u"Form " + Decimal(record.id);
        if (FAILED(next.parent->OpenStorage(storageName.c_str(), nullptr, kReadTransacted, nullptr, 0, &storage)))
            continue;  // the form and those below it are left out
        VsoForm form;
        form.id = record.id;
        form.parentId = record.parentId;
        // An unlisted type leaves only the two ids in the form, yet the form is kept and its
        // children are still visited.
        ReadForm(storage, record.type, form);
        doc.forms.push_back(std::move(form));
        const size_t mark = pending.size();
        for (size_t i = 0; i < records.size(); ++i)
            if (!taken[i] && records[i].parentId == record.id) {
                taken[i] = true;
                pending.push_back({i, storage});
            }
        // The stack gives back the last entry first, so the new children are turned round. With
        // form 1 at the top, 2 and 3 under it and 4 under 2, the stack holds 3, 2 after the first
        // step and the forms come out as 1, 2, 4, 3.
        std::reverse(pending.begin() + ptrdiff_t(mark), pending.end());
    }
    return doc;
}

std::vector<CVsoDocumentReader::FormRecord> CVsoDocumentReader::ReadFormRecords(IStorage* root)
{
    HRESULT hr = S_OK;
    auto stream = OpenStream(root, u"FormManagerData", hr);
    if (!stream)
        Fail(kMsgFormsOpen, hr);
    const uint64_t size = common::BytesLeft(stream).value_or(0);
    common::ByteReader in(stream.Get());
    int32_t unused = 0, count = 0;
    in.I32(unused);
    in.I32(count);
    // The records must fit behind the two leading numbers: three need 72 bytes, so a stream of 80
    // passes and one of 79 is refused.
    if (in.Ok() && (count < 0 || uint64_t(count) * kFormRecordSize > size - 8))
        in.Fail(STG_E_DOCFILECORRUPT);
    std::vector<FormRecord> records;
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        FormRecord r{};
        in.I32(r.id);
        in.I32(r.parentId);
        in.Guid(r.type);
        records.push_back(r);
    }
    if (!in.Ok())
        Fail(kMsgFormsRead, in.Status());
    return records;
}

void CVsoDocumentReader::ReadForm(IStorage* storage, const GUID& type, VsoForm& form)
{
    const char16_t* typeName = Lookup(kFormTypes, type);
    if (!typeName)
        return;
    form.type = typeName;
    form.name = u"Форма";
    const std::vector<std::u16string> sections = ReadSectionNames(storage);

    HRESULT hr = S_OK;
    auto list = OpenStream(storage, u"MasterList2", hr);
    if (!list)
        Fail(kMsgMasterListOpen, hr);
    const uint64_t size = common::BytesLeft(list).value_or(0);
    common::ByteReader in(list.Get());
    int32_t count = 0;
    in.I32(count);
    if (in.Ok() && (count < 0 || uint64_t(count) * kMasterEntrySize > size - 4))
        in.Fail(STG_E_DOCFILECORRUPT);
    for (int32_t i = 0; i < count; ++i) {
        GUID masterType{};
        int32_t id = 0;
        // Leaving the loop keeps the error in the reader, where the test after the loop finds and
        // reports it.
        if (!in.Guid(masterType) || !in.I32(id))
            break;
        ReadMaster(storage, masterType, id, sections, form);
    }
    if (!in.Ok())
        Fail(kMsgMasterListRead, in.Status());
}

std::vector<std::u16string> CVsoDocumentReader::ReadSectionNames(IStorage* storage)
{
    std::vector<std::u16string> names;
    HRESULT hr = S_OK;
    if (auto stream = OpenStream(storage, u"SectionNames", hr)) {
        const uint64_t size = common::BytesLeft(stream).value_or(0);
        common::ByteReader in(stream.Get());
        int32_t count = 0;
        in.I32(count);
        // Even an empty name takes its four-byte length: six names in 20 bytes would need 24 for
        // the lengths alone and are refused.
        if (in.Ok() && (count < 0 || uint64_t(count) * 4 > size))
            in.Fail(STG_E_DOCFILECORRUPT);
        common::CStringConverter converter;
        // Bytes behind the count that no name has claimed yet. In a stream of 20 bytes this starts
        // at 16; the first length takes 4, so a name of 12 fits and one of 13 counts as damage.
        uint64_t left = size >= 4 ? size - 4 : 0;
        for (int32_t i = 0; i < count && in.Ok(); ++i) {
            int32_t length = 0;
            if (!in.I32(length))
                break;
            left -= std::min<uint64_t>(left, 4);
            if (length < 0 || uint64_t(length) > left) {
                in.Fail(STG_E_DOCFILECORRUPT);
                break;
            }
            std::string ansi(size_t(length), '\0');
            if (!in.Raw(ansi.data(), ansi.size()))
                break;
            left -= uint64_t(length);
            // Only a pointer is passed, so a name ends at its first zero byte even when its stated
            // length goes further.
            names.emplace_back(converter.ToWide(ansi.c_str()));
            converter.FreeBuffers();
        }
        if (!in.Ok())
            Fail(kMsgSectionNamesRead, in.Status());
    }
    // Keeps the list from being empty, so that the fallback index 0 in ReadMaster has a name to
    // find.
    if (names.empty())
        names.emplace_back(u"<Нет раздела>");
    return names;
}

void CVsoDocumentReader::ReadMaster(IStorage* formStorage, const GUID& type, int32_t id,
                                    const std::vector<std::u16string>& sections, VsoForm& form)
{
    const char16_t* typeName = Lookup(kMasterTypes, type);
    // An unlisted master leaves no trace in the form, while a listed one whose storage will not
    // open ends the read.
    if (!typeName)
        return;
    VsoMaster master;
    master.id = id;
    // Type name and id make the storage name: "Expenses" with id 5 lives in "Expenses 5".
    const std::u16string storageName = std::u16string(typeName) + u" " + Decimal(id);
    kv::ComPtr<IStorage> storage;
    if (HRESULT hr = formStorage->OpenStorage(storageName.c_str(), nullptr, kReadTransacted, nullptr, 0, &storage);
        FAILED(hr))
        Fail(kMsgMasterStorageOpen, hr, storageName);

    // The section index; 0 when the settings cannot tell.
    int32_t section = 0;
    HRESULT hr = S_OK;
    // The stream is held only inside this if: it is opened exclusively, so it must be released
    // before ReadMasterData opens "Settings" again.
    if (auto settings = OpenStream(storage, u"Settings", hr)) {
        common::ByteReader in(settings.Get());
        uint8_t skipped[kSectionIndexOffset];
        if (!in.Raw(skipped, sizeof skipped) || !in.I32(section))
            section = 0;
    }
    if (section >= 0 && size_t(section) < sections.size())
        master.name = sections[size_t(section)];

    ReadMasterData(storage, master);
    form.masters.push_back(std::move(master));
}

void CVsoDocumentReader::ReadMasterData(IStorage* storage, VsoMaster& master)
{
    HRESULT hr = S_OK;
    auto settings = OpenStream(storage, u"Settings", hr);
    if (!settings)
        Fail(kMsgSettingsOpen, hr);
    common::ByteReader in(settings.Get());
    int32_t unused = 0;
    if (!in.I32(unused) || !in.I32(master.priceMonth) || !in.I32(master.priceYear))
        Fail(kMsgSettingsRead, in.Status());
    auto lines = OpenStream(storage, u"Lines", hr);
    if (!lines)
        Fail(kMsgLinesOpen, hr);
    auto cache = OpenStream(storage, u"Cache", hr);
    ReadLines(cache, lines, master);
}

void CVsoDocumentReader::ReadLines(IStream* cacheStream, IStream* lines, VsoMaster& master)
{
    common::ByteReader in(lines);
    int32_t unpacked = 0, packed = 0;
    if (!in.I32(unpacked) || !in.I32(packed))
        Fail(kMsgLinesLeadRead, in.Status());

    // Both numbers must be -1 to mean block framing. A single -1 falls through to the length check
    // below and leaves the master without expenses.
    if (unpacked == kBlockFraming && packed == kBlockFraming) {
        kv::ComPtr<CDataCache> cache;
        if (cacheStream) {
            if (FAILED(kv::CreateObject(&cache)))
                Fail(kMsgCacheCreate);
            if (HRESULT hr = cache->Load(cacheStream); FAILED(hr))
                Fail(kMsgCacheLoad, hr);
        }
        kv::ComPtr<CStreamCompressor> compressor;
        if (FAILED(kv::CreateObject(&compressor)))
            Fail(kMsgCompressorCreate);
        kv::ComPtr<IStream> data;
        if (FAILED(compressor->Init(lines, &data, int(CompressorMode::Read))))
            Fail(kMsgCompressorInit);
        // The reader gets a bare cache pointer, null when there was no cache stream; cache is
        // declared earlier in this block and so outlives the reader.
        LineRecordReader reader(data, cache.Get());
        master.expenses = ReadExpenses(reader);
        return;
    }

    // Packed whole: both lengths are checked against the stream and a sane
    // bound before anything is allocated, and the data must unpack to
    // exactly the stated length. Data that do not leave the master without
    // expenses, as data that cannot be had into memory do.
    const uint64_t left = common::BytesLeft(lines).value_or(0);
    if (unpacked < 0 || packed < 0 || uint32_t(unpacked) > kMaxUnpackedLines || uint64_t(packed) > left)
        return;
    // Rounds down to a multiple of four and adds four: 10 packed bytes get 12 and 8 also get 12,
    // so one to four zero bytes follow the data and the block is not empty even for a length of 0.
    CStreamOnHeap packedData{(uint32_t(packed) & ~3u) + 4};
    CStreamOnHeap lineData{uint32_t(unpacked)};
    if (!packedData.IsValid() || !lineData.IsValid())
        return;
    if (FAILED(common::ReadExact(lines, packedData.Data(), ULONG(packed))))
        return;
    const auto length = LzwDecompress({packedData.Data(), size_t(packed)}, {lineData.Data(), lineData.Size()});
    if (!length || *length != uint32_t(unpacked))
        return;
    lineData.SetDataEnd(*length);
    lineData.SetPosition(0);
    // The span points into lineData, which must stay alive and must not grow while the reader is
    // in use. No cache goes along here, even if the master has one.
    LineRecordReader reader(std::span<const uint8_t>(lineData.Data(), *length), nullptr);
    master.expenses = ReadExpenses(reader);
}

std::vector<VsoExpense> CVsoDocumentReader::ReadExpenses(LineRecordReader& reader)
{
    uint32_t count = 0;
    if (!reader.ReadCount(count))
        Fail(kMsgLinesCountRead, reader.Status());
    // The list grows record by record; the count comes straight from the data and is not used to
    // reserve memory.
    std::vector<VsoExpense> expenses;
    for (uint32_t i = 0; i < count; ++i) {
        VsoExpense expense;
        switch (reader.Read(expense)) {
        case RecordVerdict::Expense:
            expenses.push_back(std::move(expense));
            break;
        // A plain record is counted but gives no expense: five records with two plain ones yield
        // three entries.
        case RecordVerdict::Plain:
            break;
        case RecordVerdict::UnknownCellType:
            // Fail does not return, so this case cannot run on into the next.
            Fail(kMsgUnknownCellType);
        case RecordVerdict::Damaged:
            Fail(kMsgLineRead, reader.Status());
        }
    }
    return expenses;
}

}  // namespace pellix
