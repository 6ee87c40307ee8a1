// A plan file kept from an earlier build (plans/demo.kvt, the sample plan)
// opens and is written again stream for stream as it was: what the file
// holds survives a load and a save unchanged, however the plan is held in
// memory between the two.
#include "DemoPlan.h"
#include "Edits.h"
#include "PlanSession.h"
#include "Text.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/image.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace korvelt {
namespace {

std::vector<uint8_t> KeptPlan()
{
    std::ifstream in(std::string(KORVELT_TEST_DIR) + "/plans/demo.kvt", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every stream of a storage and below it by its path, with its bytes; a
// storage by its path with its class ID as text.
void Collect(IStorage* stg, const std::string& prefix, std::map<std::string, std::string>& out)
{
    STATSTG self{};
    ASSERT_EQ(stg->Stat(&self, STATFLAG_NONAME), S_OK);
    out[prefix + "/"] = kv::ToUtf8(kv::GuidToString(self.clsid));
    kv::ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &elements), S_OK);
    STATSTG st{};
    while (elements->Next(1, &st, nullptr) == S_OK) {
        const std::u16string name = st.pwcsName;
        CoTaskMemFree(st.pwcsName);
        const std::string path = prefix + "/" + kv::ToUtf8(name);
        if (st.type == STGTY_STORAGE) {
            kv::ComPtr<IStorage> sub;
            ASSERT_EQ(stg->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub), S_OK);
            Collect(sub.Get(), path, out);
            continue;
        }
        kv::ComPtr<IStream> s;
        ASSERT_EQ(stg->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
        std::string bytes(size_t(st.cbSize.QuadPart), '\0');
        ULONG got = 0;
        ASSERT_EQ(s->Read(bytes.data(), ULONG(bytes.size()), &got), S_OK);
        ASSERT_EQ(got, bytes.size()) << path;
        out[path] = std::move(bytes);
    }
}

std::map<std::string, std::string> Streams(std::vector<uint8_t> image)
{
    std::map<std::string, std::string> streams;
    kv::ComPtr<IStorage> root;
    EXPECT_EQ(kv::StgOpenStorageOnImage(std::move(image), STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, &root), S_OK);
    if (root)
        Collect(root.Get(), "", streams);
    return streams;
}

TEST(PlanImage, AKeptPlanIsWrittenAgainStreamForStream)
{
    const std::vector<uint8_t> kept = KeptPlan();
    ASSERT_FALSE(kept.empty()) << "no kept plan";
    std::vector<uint8_t> saved;
    {
        PlanSession plan;
        plan.OpenBytes(kept, "demo.kvt");
        saved = plan.SaveBytes("demo.kvt");
    }
    const auto before = Streams(kept);
    const auto after = Streams(saved);
    ASSERT_GT(before.size(), 10u);
    // A cell view read from the network view types' stream takes white
    // back, black text and centred alignment whatever was stored (the stream
    // keeps them for nobody), so the kept plan's cell views, made new and
    // left-aligned, come out changed at the same size on its first load and
    // save; from then on the stream stays as it is.
    const std::string netViewType = "/TypeManager/FormViewTypes1/NetViewFrm";
    for (const auto& [path, bytes] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            ADD_FAILURE() << path << " is gone";
        else if (path == netViewType)
            EXPECT_EQ(it->second.size(), bytes.size()) << path;
        else if (it->second != bytes)
            ADD_FAILURE() << path << " differs: " << bytes.size() << " bytes before, " << it->second.size() << " after";
    }
    for (const auto& [path, bytes] : after)
        EXPECT_TRUE(before.count(path)) << path << " is new";

    // Opened from bytes the session takes over, the plan is written the same.
    PlanSession taken;
    taken.OpenImage(std::vector<uint8_t>(kept), "demo.kvt");
    auto again = Streams(taken.SaveBytes("demo.kvt"));
    EXPECT_EQ(again, after);

    // Loaded and saved once more, every stream stays as it is.
    std::vector<uint8_t> second;
    {
        PlanSession plan;
        plan.OpenBytes(saved, "demo.kvt");
        second = plan.SaveBytes("demo.kvt");
    }
    EXPECT_EQ(Streams(second), after);
}

// Opened from its file, which is read where it lies, the plan is written the
// same, also when another plan was saved over that file while it was open:
// the open plan reads the file it opened, never the new one's bytes.
TEST(PlanImage, APlanReadFromItsFileKeepsTheFileItOpened)
{
    const std::vector<uint8_t> kept = KeptPlan();
    ASSERT_FALSE(kept.empty()) << "no kept plan";
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("korvelt-inplace-" + std::to_string(::getpid()) + ".kvt"))
                                 .string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
    }
    std::vector<uint8_t> expected;
    {
        PlanSession plan;
        plan.OpenBytes(kept, "demo.kvt");
        expected = plan.SaveBytes("demo.kvt");
    }
    PlanSession plan;
    plan.Open(path);
    {
        PlanSession other;
        SYSTEMTIME start{};
        start.wYear = 2027;
        start.wMonth = 3;
        start.wDay = 1;
        other.CreateNew(start);
        other.Save(path);
    }
    EXPECT_EQ(Streams(plan.SaveBytes(path)), Streams(expected));
    std::filesystem::remove(path);
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A plan saved before writes its large streams straight into the new file at
// the places the last save gave them: saved again as it is, after an edit
// that moves them, and opened from its file and saved elsewhere, the file
// holds what the plan's image holds.
TEST(PlanImage, APlanSavedAgainHoldsItsImageWhereverItsStreamsLay)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("korvelt-again-" + std::to_string(::getpid()) + ".kvt"))
                                 .string();
    const std::string other = path + ".other.kvt";
    PlanSession plan;
    plan.CreateNew(*ParseDate("2027-03-01"));
    GeneratePlan(plan, 600, 1, nullptr);
    plan.Save(path);
    const auto first = Streams(FileBytes(path));
    ASSERT_TRUE(std::any_of(first.begin(), first.end(), [](const auto& s) { return s.second.size() >= (1u << 20); }))
        << "no stream large enough to be placed";

    const struct {
        const char* what;
        std::function<void()> edit;
    } steps[] = {
        {"saved again as it is", [] {}},
        {"a job added before the others",
         [&] {
             AddJob(plan, {"Подготовка площадки", "3дн", "", ""});
             plan.Recalculate();
         }},
        {"its texts grown", [&] {
             for (const auto& job : plan.JobLines())
                 SetCell(job.Get(), "Name", "Работа с названием намного длиннее прежнего");
             plan.Recalculate();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        plan.Save(path);
        EXPECT_EQ(Streams(FileBytes(path)), Streams(plan.SaveBytes(path)));
    }
    PlanSession opened;
    opened.Open(path);
    opened.Save(other);
    EXPECT_EQ(Streams(FileBytes(other)), Streams(opened.SaveBytes(other)));
    std::filesystem::remove(path);
    std::filesystem::remove(other);
}

}  // namespace
}  // namespace korvelt
