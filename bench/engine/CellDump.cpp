// engine_cell_dump: every cell of every line of generated plans, written out
// after each step of a fixed script of edits, so that two builds of the
// engine can be compared value by value (diff the outputs).
//
//   engine_cell_dump OUT.txt [--jobs=300,1000] [--seeds=1,2]
//
// Each cell is written as its text and a hash of its data object's stored
// bytes, so that day distributions and other values without a text are
// compared too. Line IDs come from a fixed sequence, the same in every run.
#include "ComTools.h"
#include "DemoPlan.h"
#include "Edits.h"
#include "PlanSession.h"

#include "idl/QMJobLineLibrary.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Line IDs drawn from a fixed sequence, so that two runs name the same lines
// alike (the program exports it in place of the runtime's random one).
extern "C" HRESULT CoCreateGuid(GUID* pguid) noexcept
{
    // The counter belongs to the whole process and is not reset between plans, so a plan's IDs
    // depend on what was created before it. Outputs are comparable only for the same sizes and
    // seeds in the same order.
    static uint64_t next = 0x5eed;
    if (!pguid)
        return E_INVALIDARG;
    ++next;
    // The second half of the GUID is the counter itself, which keeps the IDs distinct. The first
    // half is the counter times a large odd constant, which spreads neighbouring values over the
    // Data1 and Data2 fields that DumpLine prints.
    const uint64_t a = next * 0x9E3779B97F4A7C15ull, b = next;
    std::memcpy(pguid, &a, 8);
    std::memcpy(reinterpret_cast<char*>(pguid) + 8, &b, 8);
    return S_OK;
}

namespace {

SYSTEMTIME MondayOf(int day)
{
    // The month and the day of the week are fixed, so the argument must be a Monday of March 2027,
    // as 1 and 8 are.
    SYSTEMTIME t{};
    t.wYear = 2027;
    t.wMonth = 3;
    t.wDay = WORD(day);
    t.wDayOfWeek = 1;
    return t;
}

uint64_t Fnv(const uint8_t* p, size_t n)
{
    // Each byte is xored in before the multiplication, so the order of the bytes counts as well as
    // their values. The product wraps at 64 bits, and empty input returns this starting value.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The hash of what the data object stores; 0 when it stores nothing.
uint64_t StoredHash(_IData* data)
{
    // A null handle with TRUE makes the stream allocate its own memory and free it on the last
    // release.
    kv::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) || !stream)
        return 0;
    kv::ComPtr<IData> persist = kv::ComPtr<_IData>(data).As<IData>();
    if (!persist || FAILED(persist->Save(stream.Get())))
        return 0;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // Seeking to the end yields the size. The second seek is needed because Read starts at the
    // current position, which would otherwise be the end.
    stream->Seek(zero, STREAM_SEEK_END, &end);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<uint8_t> bytes(size_t(end.QuadPart));
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    return Fnv(bytes.data(), read);
}

void DumpLine(FILE* out, ILine* line)
{
    GUID id{};
    line->GetID(&id);
    kv::Bstr type;
    line->GetTypeName(&type);
    std::fprintf(out, "line %08x-%04x %s\n", unsigned(id.Data1), unsigned(id.Data2),
                 type.Utf8().c_str());
    tagCAL ids{};
    // The heading is already written at this point, so a line whose cell IDs cannot be had still
    // shows up in the output.
    if (FAILED(line->GetCellIDs(&ids)))
        return;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<ICell> cell;
        if (FAILED(line->GetCellByID(ids.pElems[i], cell.GetAddressOf())) || !cell)
            continue;
        kv::Bstr name;
        cell->GetName(&name);
        kv::ComPtr<_IData> data;
        cell->GetData(data.GetAddressOf());
        std::string text;
        uint64_t hash = 0;
        // A cell without data is written with an empty text and hash 0, and a value whose text
        // cannot be had still gets its hash.
        if (data) {
            kv::Bstr s;
            if (SUCCEEDED(data->get_String(&s)))
                text = s.Utf8();
            hash = StoredHash(data.Get());
        }
        std::fprintf(out, "  %s = %s [%016llx]\n", name.Utf8().c_str(),
                     text.c_str(), static_cast<unsigned long long>(hash));
    }
    // The caller owns the array GetCellIDs filled in. The loop skips cells with continue and not
    // return, so this is always reached once the array has been obtained.
    CoTaskMemFree(ids.pElems);
}

void DumpAll(FILE* out, korvelt::PlanSession& plan, const char* step)
{
    std::fprintf(out, "== %s\n", step);
    for (const char16_t* name : {u"РаботыРесурсы", u"Связи", u"Материалы", u"Машины"}) {
        kv::ComPtr<IProperty> prop;
        kv::ComPtr<ILine> root;
        // A data set that cannot be reached is left out together with its heading.
        if (FAILED(plan.Master()->GetPropertyByName(name, prop.GetAddressOf())) || !prop ||
            FAILED(prop->GetDataSet(root.GetAddressOf())) || !root)
            continue;
        std::fprintf(out, "= %s\n", kv::ToUtf8(name).c_str());
        for (const auto& line : korvelt::SubLines(root.Get(), GUID_NULL, false))
            DumpLine(out, line.Get());
    }
    for (const char16_t* name : {u"StartDate", u"FinishDate"}) {
        // A missing form property still gets its line, with an empty value.
        auto data = plan.FormProperty(name);
        kv::Bstr s;
        if (data)
            data->get_String(&s);
        std::fprintf(out, "form %s = %s\n", kv::ToUtf8(name).c_str(),
                     s.Utf8().c_str());
    }
}

std::vector<long> Numbers(const char* text)
{
    std::vector<long> v;
    // atol stops at the comma, and strchr then finds it: "300,1000" gives 300, p moves to the "1",
    // and 1000 follows. A trailing comma adds nothing, empty text gives an empty list, and a piece
    // that does not start with a number counts as 0.
    for (const char* p = text; *p;) {
        v.push_back(std::atol(p));
        p = std::strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    return v;
}

// The edits add up: each step works on the plan as the previous one left it, so a difference
// between two builds can carry on into later sections. The first section that differs is the one
// to look at.
void RunScript(FILE* out, long jobs, uint32_t seed)
{
    constexpr korvelt::GenerateShape shape{10, true};
    std::fprintf(out, "=== plan of %ld jobs, seed %u\n", jobs, seed);
    korvelt::PlanSession plan;
    plan.CreateNew(MondayOf(1));
    korvelt::GeneratePlan(plan, jobs, seed, nullptr, shape);
    DumpAll(out, plan, "generated");
    const auto lines = plan.JobLines();
    // Bare pointers: the references in lines keep the jobs alive, so lines must outlive leaves.
    std::vector<ILine*> leaves;
    for (const auto& l : lines)
        if (!korvelt::PlanSession::IsGroup(l.Get()))
            leaves.push_back(l.Get());
    // With 300 leaves these are numbers 150 and 75, counted from 0.
    ILine* middle = leaves[leaves.size() / 2];
    ILine* quarter = leaves[leaves.size() / 4];

    korvelt::SetCell(middle, "Duration", "12дн");
    plan.Recalculate();
    DumpAll(out, plan, "middle job 12 days");

    korvelt::SetCell(quarter, "Duration", "1дн");
    plan.Recalculate();
    DumpAll(out, plan, "quarter job 1 day");

    // The link reaches 25 leaves ahead, from 100 to 125 when there are 300. This sets the smallest
    // plan the script can take: 38 leaves, where 38 / 3 + 25 is 37, the last index.
    korvelt::InsertLink(plan, leaves[leaves.size() / 3], leaves[leaves.size() / 3 + 25],
                        korvelt::LinkKind::FinishStart, 2);
    plan.Recalculate();
    DumpAll(out, plan, "link added");

    GUID materialType{};
    kv::ComPtr<ILineTypeInfo> info;
    if (SUCCEEDED(plan.Types()->GetLineTypeInfoByName(u"Материал", info.GetAddressOf())) && info)
        info->GetTypeID(&materialType);
    const auto materials = korvelt::SubLines(middle, materialType, true);
    // When the middle job has no materials, the whole step is left out, its heading included.
    if (!materials.empty()) {
        korvelt::SetCell(materials.front().Get(), "Rate", "2.75");
        plan.Recalculate();
        DumpAll(out, plan, "material rate");
    }

    // Two edits before one recalculation, so that a pass with more than one changed job is covered
    // as well.
    korvelt::SetCell(middle, "Duration", "3дн");
    korvelt::SetCell(leaves[leaves.size() - 3], "Duration", "7дн");
    plan.Recalculate();
    DumpAll(out, plan, "two durations");

    auto start = plan.FormProperty(u"StartDate");
    kv::ComPtr<IDateTimeData> date;
    if (start && SUCCEEDED(start.As(&date)) && date) {
        date->SetValue(MondayOf(8));
        plan.Recalculate();
        DumpAll(out, plan, "project start a week later");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("KORVELT_REGISTRY", KV_BUILD_REGISTRY, 0);
    if (argc < 2) {
        std::fprintf(stderr, "engine_cell_dump OUT.txt [--jobs=300,1000] [--seeds=1,2]\n");
        return 2;
    }
    std::vector<long> sizes{300, 1000}, seeds{1, 2};
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--jobs=", 7) == 0)
            sizes = Numbers(argv[i] + 7);
        else if (std::strncmp(argv[i], "--seeds=", 8) == 0)
            seeds = Numbers(argv[i] + 8);
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 2;
    // An exception ends the run with status 1, and the sections written so far stay in the file.
    // Status 2 stands for a missing argument or an output file that cannot be opened.
    try {
        for (long jobs : sizes)
            for (long seed : seeds)
                RunScript(out, jobs, uint32_t(seed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::fclose(out);
        return 1;
    }
    std::fclose(out);
    return 0;
}
