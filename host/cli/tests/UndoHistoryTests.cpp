#include "UndoHistory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace korvelt {
namespace {

std::vector<uint8_t> Noise(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

UndoEdit Edit(std::vector<std::string> words, std::vector<uint8_t> change, uint64_t leadsTo, uint64_t size)
{
    UndoEdit e;
    e.words = std::move(words);
    e.leadsTo = leadsTo;
    e.size = size;
    e.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(change));
    e.change = *e.bytes;
    return e;
}

UndoHistory Sample()
{
    UndoHistory h;
    h.edits.push_back(Edit({"set", "3", "Duration", "10дн"}, {3, 1, 2, 3}, 11, 3));
    h.edits.push_back(Edit({"add-job", "Кровля", "--duration", "5дн"}, {}, 22, 0));
    h.edits.push_back(Edit({"link", "3", "4"}, {9, 0, 0, 0, 0}, 33, 4));
    h.applied = 2;
    h.planHash = HashBytes(std::vector<uint8_t>{1, 2, 3});
    return h;
}

TEST(UndoHistory, RoundTripsThroughItsBytes)
{
    const UndoHistory h = Sample();
    std::vector<uint8_t> fields;
    const auto bytes = EncodeUndoHistory(h);
    EXPECT_EQ(kv::JoinRuns(EncodeUndoHistory(h, fields)), bytes);
    const auto back = DecodeUndoHistory(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->edits.size(), h.edits.size());
    for (size_t k = 0; k < h.edits.size(); ++k) {
        EXPECT_EQ(back->edits[k].words, h.edits[k].words);
        EXPECT_EQ(back->edits[k].leadsTo, h.edits[k].leadsTo);
        EXPECT_EQ(back->edits[k].size, h.edits[k].size);
        EXPECT_TRUE(std::ranges::equal(back->edits[k].change, h.edits[k].change)) << k;
    }
    EXPECT_EQ(back->applied, 2u);
    EXPECT_EQ(back->planHash, h.planHash);
}

TEST(UndoHistory, RefusesEveryTruncationAndTrailingBytes)
{
    const auto bytes = EncodeUndoHistory(Sample());
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(DecodeUndoHistory(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)))) << n;
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(DecodeUndoHistory(longer));
}

TEST(UndoHistory, RefusesCountsBeyondTheData)
{
    // After magic, version, hash and edit count comes the applied count.
    auto applied = EncodeUndoHistory(Sample());
    applied[8 + 4 + 8 + 4] = 4;
    EXPECT_FALSE(DecodeUndoHistory(applied));

    // The last edit's change length (its last eight bytes before the change) claims more than the file holds.
    auto huge = EncodeUndoHistory(Sample());
    huge[huge.size() - 5 - 1] = 0x7F;
    EXPECT_FALSE(DecodeUndoHistory(huge));

    auto magic = EncodeUndoHistory(Sample());
    magic[0] = 'X';
    EXPECT_FALSE(DecodeUndoHistory(magic));
}

// A history of the earlier layout (the plan before the first edit and the
// edits' words) is told apart from a damaged one, and neither is read.
TEST(UndoHistory, TellsAnOlderHistoryFromADamagedOne)
{
    const auto path = (std::filesystem::temp_directory_path() / ("undo-history-" + std::to_string(::getpid()))).string();
    const struct {
        std::vector<uint8_t> bytes;
        HistoryFound found;
    } cases[] = {
        {{'K', 'V', 'T', 'U', 'N', 'D', 'O', 0, 1, 0, 0, 0, 7, 7}, HistoryFound::kOlder},
        {{'K', 'V', 'T', 'U', 'N', 'D', 'O', 0, 9, 0, 0, 0}, HistoryFound::kNone},
        {{'K', 'V', 'T'}, HistoryFound::kNone},
        {EncodeUndoHistory(Sample()), HistoryFound::kHistory},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), long(c.bytes.size()));
        HistoryFound found = HistoryFound::kHistory;
        const auto h = LoadUndoHistory(path, &found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(h.has_value(), c.found == HistoryFound::kHistory);
    }
    std::remove(path.c_str());
    HistoryFound found = HistoryFound::kHistory;
    EXPECT_FALSE(LoadUndoHistory(path, &found));
    EXPECT_EQ(found, HistoryFound::kNone);
}

uint64_t Hash(const std::vector<uint8_t>& bytes) { return HashBytes(bytes); }

TEST(UndoHistory, HashTellsFilesApart)
{
    EXPECT_NE(Hash({1, 2, 3}), Hash({1, 2, 4}));
    EXPECT_NE(Hash({}), Hash({0}));
    EXPECT_NE(Hash({0}), Hash({0, 0}));
    EXPECT_NE(Hash(std::vector<uint8_t>(16, 0)), Hash(std::vector<uint8_t>(17, 0)));
    EXPECT_EQ(Hash({9, 9}), Hash({9, 9}));
}

// A plan saved in runs is hashed run by run; the history's hash must match
// the file's bytes read back whole, wherever the runs are cut.
TEST(UndoHistory, HashOfRunsIsTheHashOfTheirBytes)
{
    const std::vector<uint8_t> bytes = Noise(29, 5);
    for (size_t cut : {size_t(0), size_t(1), size_t(5), size_t(8), size_t(13), bytes.size()}) {
        const std::vector<kv::ImageRun> runs{{bytes.data(), cut}, {bytes.data() + cut, 0},
                                             {bytes.data() + cut, bytes.size() - cut}};
        EXPECT_EQ(HashBytes(runs), Hash(bytes)) << cut;
    }
    // A file read in pieces, here or on a thread of its own.
    const ReadPiece reader = [&](uint64_t at, uint8_t* out, size_t n) {
        std::copy_n(bytes.begin() + ptrdiff_t(at), n, out);
        return true;
    };
    for (size_t piece : {size_t(1), size_t(8), size_t(10), size_t(64)}) {
        EXPECT_EQ(HashFile(bytes.size(), reader, piece), Hash(bytes)) << piece;
        HashAhead ahead(bytes.size(), reader, piece);
        EXPECT_EQ(ahead.Get(), Hash(bytes)) << piece;
    }
    const ReadPiece failing = [](uint64_t at, uint8_t*, size_t) { return at < 16; };
    EXPECT_FALSE(HashFile(bytes.size(), failing, 8));
    HashAhead unread(bytes.size(), failing, 8);
    EXPECT_FALSE(unread.Get());
}

// The old file cut into runs at these places, as a plan image is.
std::vector<kv::ImageRun> Cut(const std::vector<uint8_t>& bytes, std::vector<size_t> cuts)
{
    std::vector<kv::ImageRun> runs;
    size_t at = 0;
    cuts.push_back(bytes.size());
    for (size_t cut : cuts) {
        cut = std::min(cut, bytes.size());
        runs.push_back({bytes.data() + at, cut - at});
        at = cut;
    }
    return runs;
}

// A change makes the new file out of the old one, whole or in runs, and
// keeps little more than the bytes that differ.
TEST(UndoHistory, ChangesMakeTheNewFileAndKeepOnlyWhatDiffers)
{
    const std::vector<uint8_t> old = Noise(100000, 1);
    auto inPlace = old;
    for (size_t at : {size_t(0), size_t(7), size_t(5000), size_t(5003), size_t(99999)})
        inPlace[at] ^= 0x5A;
    auto grown = old;
    const auto piece = Noise(40, 2);
    grown.insert(grown.begin() + 3001, piece.begin(), piece.end());
    auto shrunk = old;
    shrunk.erase(shrunk.begin() + 70000, shrunk.begin() + 70100);
    auto moved = std::vector<uint8_t>(old.begin() + 60000, old.end());
    moved.insert(moved.end(), old.begin(), old.begin() + 60000);
    auto repeated = std::vector<uint8_t>(old.begin(), old.begin() + 20000);
    repeated.insert(repeated.end(), old.begin(), old.begin() + 20000);
    const struct {
        const char* what;
        std::vector<uint8_t> from, to;
        size_t most;  // change bytes at most
    } cases[] = {
        {"same", old, old, 8},
        {"bytes changed in place", old, inPlace, 40},
        {"bytes put in", old, grown, 60},
        {"bytes taken out", old, shrunk, 16},
        {"parts swapped", old, moved, 20},
        {"a part twice", old, repeated, 20},
        {"from nothing", {}, Noise(300, 3), 310},
        {"to nothing", old, {}, 0},
        {"both empty", {}, {}, 0},
        {"shorter than a block", {1, 2, 3}, {1, 2, 4, 3}, 8},
        {"unrelated", Noise(5000, 4), Noise(6000, 5), 6020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto change = MakeChange(c.from, c.to);
        EXPECT_LE(change.size(), c.most);
        EXPECT_EQ(ApplyChange(c.from, change, c.to.size()), c.to);
        const auto runs = ApplyChange(kv::ImageRun{c.from.data(), c.from.size()}, change, c.to.size());
        ASSERT_TRUE(runs);
        EXPECT_EQ(kv::JoinRuns(*runs), c.to);
        for (const auto& cuts : {std::vector<size_t>{1, 31, 32, 33, 3000, 3040}, std::vector<size_t>{64, 65, 99990}})
            EXPECT_EQ(MakeChange(Cut(c.from, cuts), c.to), change);
        // The new file read in pieces, none larger than asked, each byte once.
        for (size_t piece : {size_t(1), size_t(33), size_t(4096), kChangeReadPiece}) {
            size_t read = 0;
            const ReadPiece reader = [&](uint64_t at, uint8_t* out, size_t n) {
                EXPECT_EQ(at, read);
                EXPECT_LE(n, piece);
                std::copy_n(c.to.begin() + ptrdiff_t(at), n, out);
                read += n;
                return true;
            };
            uint64_t hash = 0;
            EXPECT_EQ(MakeChange(Cut(c.from, {64}), c.to.size(), reader, &hash, piece), change) << piece;
            EXPECT_EQ(read, c.to.size());
            EXPECT_EQ(hash, HashBytes(c.to));
        }
    }
}

// Equal bytes fewer than a copy's least among new ones go with the new bytes:
// the change is one step of new bytes between two copies, byte for byte.
TEST(UndoHistory, ShortEqualBytesAmongNewOnesAreNewBytes)
{
    const std::vector<uint8_t> old = Noise(4000, 21);
    auto to = old;
    for (size_t at = 1000; at <= 1042; at += 3)
        to[at] ^= 0xFF;
    std::vector<uint8_t> expected{0xD0, 0x0F, 0x00, 43 * 2 + 1};  // copy 1000 bytes in place, 43 new bytes
    expected.insert(expected.end(), to.begin() + 1000, to.begin() + 1043);
    expected.insert(expected.end(), {0x9A, 0x2E, 0x00});  // copy the other 2957 in place
    EXPECT_EQ(MakeChange(old, to), expected);
    const ReadPiece reader = [&](uint64_t at, uint8_t* out, size_t n) {
        std::copy_n(to.begin() + ptrdiff_t(at), n, out);
        return true;
    };
    uint64_t hash = 0;
    EXPECT_EQ(MakeChange(Cut(old, {1001, 1020}), to.size(), reader, &hash, 33), expected);
}

// The new plan's runs partly in its file (the streams the save put there): a
// change from them, and their hash, are those of the same bytes in memory;
// a run whose file cannot give its bytes fails the edit's record and leaves
// the history as it was.
TEST(UndoHistory, RunsOfTheNewPlanInItsFileAreReadWhereTheyLie)
{
    const std::vector<uint8_t> after = Noise(300000, 11);
    auto before = after;
    for (size_t at : {size_t(10), size_t(70000), size_t(200000), size_t(299990)})
        before[at] ^= 0x33;
    before.insert(before.begin() + 150000, 100, uint8_t(7));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = ::fileno(file);
    // The file holds other bytes before the run, as a plan's head.
    const size_t cut = 5000, skip = 77;
    const std::vector<uint8_t> junk(skip, 0xEE);
    ASSERT_EQ(::pwrite(fd, junk.data(), skip, 0), ssize_t(skip));
    ASSERT_EQ(::pwrite(fd, after.data() + cut, after.size() - cut, off_t(skip)), ssize_t(after.size() - cut));
    const std::vector<kv::ImageRun> inFile{{after.data(), cut}, {nullptr, after.size() - cut, fd, skip}};

    EXPECT_EQ(HashBytes(inFile), HashBytes(after));
    const auto change = MakeChange(after, before);
    EXPECT_EQ(MakeChange(inFile, before), change);
    const ReadPiece reader = [&](uint64_t at, uint8_t* out, size_t n) {
        std::copy_n(before.begin() + ptrdiff_t(at), n, out);
        return true;
    };
    uint64_t hash = 0;
    EXPECT_EQ(MakeChange(inFile, before.size(), reader, &hash, 4096), change);

    UndoHistory recorded, expected, hashedAhead;
    ASSERT_TRUE(RecordEdit(recorded, {"set", "1", "Duration", "2дн"}, before.size(), reader, inFile));
    RecordEdit(expected, {"set", "1", "Duration", "2дн"}, before, {{after.data(), after.size()}});
    EXPECT_EQ(EncodeUndoHistory(recorded), EncodeUndoHistory(expected));
    HashAhead beforeHash(before.size(), reader, 4096);
    ASSERT_TRUE(RecordEdit(hashedAhead, {"set", "1", "Duration", "2дн"}, before.size(), beforeHash, reader, inFile));
    EXPECT_EQ(EncodeUndoHistory(hashedAhead), EncodeUndoHistory(expected));
    // A plan whose hash could not be taken records nothing.
    HashAhead unread(before.size(), [](uint64_t, uint8_t*, size_t) { return false; });
    EXPECT_FALSE(RecordEdit(hashedAhead, {"set", "1", "Duration", "4дн"}, before.size(), unread, reader, inFile));
    EXPECT_EQ(EncodeUndoHistory(hashedAhead), EncodeUndoHistory(expected));

    std::fclose(file);  // the run's file is gone
    UndoHistory kept = recorded;
    EXPECT_FALSE(RecordEdit(kept, {"set", "1", "Duration", "3дн"}, before.size(), reader, inFile));
    EXPECT_EQ(EncodeUndoHistory(kept), EncodeUndoHistory(recorded));
}

TEST(UndoHistory, RefusesAChangeThatDoesNotFit)
{
    const std::vector<uint8_t> from = Noise(1000, 6);
    auto to = from;
    to.insert(to.begin() + 500, {1, 2, 3});
    const auto change = MakeChange(from, to);
    EXPECT_FALSE(ApplyChange(from, change, to.size() - 1));
    EXPECT_FALSE(ApplyChange(from, change, to.size() + 1));
    EXPECT_FALSE(ApplyChange(std::vector<uint8_t>(from.begin(), from.begin() + 600), change, to.size()));
    EXPECT_FALSE(ApplyChange(kv::ImageRun{from.data(), 600}, change, to.size()));
    EXPECT_FALSE(ApplyChange(kv::ImageRun{from.data(), from.size()}, change, to.size() + 1));
    for (size_t n = 0; n < change.size(); ++n)
        EXPECT_FALSE(ApplyChange(from, std::span(change).first(n), to.size())) << n;
    // Numbers without an end, a copy from before the file's start, new bytes beyond the change.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>(11, 0xFF), std::vector<uint8_t>{0x10, 0x03},
                                            std::vector<uint8_t>{0x09, 1}})
        EXPECT_FALSE(ApplyChange(from, bad, 8));
}

// Edits recorded one after another are undone and redone to the very files
// they came from; a new edit after an undo forgets the undone one.
TEST(UndoHistory, StepsBackAndOnThroughTheFilesOfTheEdits)
{
    std::vector<std::vector<uint8_t>> files{Noise(5000, 7)};
    for (unsigned k = 1; k <= 3; ++k) {
        auto next = files.back();
        next.insert(next.begin() + k * 1000, k * 10, uint8_t(k));
        next[4000] = uint8_t(k);
        files.push_back(next);
    }
    UndoHistory h;
    for (size_t k = 1; k < files.size(); ++k)
        RecordEdit(h, {"set", std::to_string(k)}, files[k - 1], Cut(files[k], {100, 2100}));
    ASSERT_EQ(h.applied, 3u);
    EXPECT_LT(EncodeUndoHistory(h).size(), 500u);

    std::vector<uint8_t> plan = files[3];
    const struct {
        bool undo;
        size_t state;
    } steps[] = {{true, 2}, {true, 1}, {true, 0}, {false, 1}, {false, 2}, {true, 1}};
    // The same step on the plan read in pieces gives the same file, in runs,
    // and the same history; so does one that writes the new file (of many
    // short steps here) into a file of its own.
    const auto stepInPieces = [](UndoHistory& history, const std::vector<uint8_t>& plan, bool undo, StepFound& found,
                                 int into) {
        const ReadPiece reader = [&](uint64_t at, uint8_t* out, size_t n) {
            std::copy_n(plan.begin() + ptrdiff_t(at), n, out);
            return true;
        };
        return StepHistory(history, kv::ImageRun{plan.data(), plan.size()}, reader, undo, found, 512, {}, into);
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(HistoryFits(h, plan));
        std::FILE* file = std::tmpfile();
        ASSERT_TRUE(file);
        std::vector<UndoHistory> inPieces;
        for (const int into : {-1, ::fileno(file)}) {
            UndoHistory history = h;
            StepFound found = StepFound::kUnread;
            const auto stepped = stepInPieces(history, plan, step.undo, found, into);
            ASSERT_TRUE(stepped);
            EXPECT_EQ(found, StepFound::kStepped);
            EXPECT_EQ(kv::JoinRuns(stepped->runs), files[step.state]);
            if (into >= 0) {
                EXPECT_TRUE(stepped->runs.size() == 1 && !stepped->runs[0].data && stepped->runs[0].fd == into);
            }
            inPieces.push_back(std::move(history));
        }
        std::fclose(file);
        auto next = StepHistory(h, plan, step.undo);
        ASSERT_TRUE(next);
        for (const UndoHistory& history : inPieces)
            EXPECT_EQ(EncodeUndoHistory(history), EncodeUndoHistory(h));
        EXPECT_EQ(*next, files[step.state]);
        EXPECT_EQ(h.applied, step.state);
        plan = std::move(*next);
        // What is written is read back the same.
        h = *DecodeUndoHistory(EncodeUndoHistory(h));
    }
    auto other = plan;
    other.push_back(1);
    RecordEdit(h, {"add-job", "x"}, plan, Cut(other, {}));
    EXPECT_EQ(h.edits.size(), 2u);
    EXPECT_EQ(h.applied, 2u);
    EXPECT_EQ(StepHistory(h, other, true), files[1]);

    // A history of another file starts anew.
    RecordEdit(h, {"set", "y"}, files[0], Cut(files[3], {}));
    EXPECT_EQ(h.edits.size(), 1u);
    EXPECT_EQ(StepHistory(h, files[3], true), files[0]);

    // A damaged change leaves the history as it was.
    UndoHistory damaged = h;
    damaged.edits[0] = Edit({"set"}, {0x09, 1, 2, 3, 4}, h.edits[0].leadsTo, 4);
    EXPECT_FALSE(StepHistory(damaged, files[0], false));
    EXPECT_EQ(damaged.applied, 0u);
    // Read in pieces, it is told from a plan the history does not fit.
    const struct {
        const UndoHistory* history;
        const std::vector<uint8_t>* plan;
        StepFound found;
    } refused[] = {{&damaged, &files[0], StepFound::kDamaged},
                   {&h, &files[1], StepFound::kOtherPlan},
                   {&damaged, &files[1], StepFound::kOtherPlan}};
    for (const auto& r : refused) {
        UndoHistory history = *r.history;
        const auto bytes = EncodeUndoHistory(history);
        StepFound found = StepFound::kStepped;
        EXPECT_FALSE(stepInPieces(history, *r.plan, false, found, -1));
        EXPECT_EQ(found, r.found);
        EXPECT_EQ(EncodeUndoHistory(history), bytes);
    }

    // A plan file that cannot be read to its end records nothing.
    const auto kept = EncodeUndoHistory(h);
    const ReadPiece failing = [](uint64_t at, uint8_t*, size_t) { return at < 1000; };
    EXPECT_FALSE(RecordEdit(h, {"set", "z"}, files[3].size(), failing, Cut(files[0], {}), 512));
    EXPECT_EQ(EncodeUndoHistory(h), kept);
}

// The plan changed outside the edits: undo and redo go to the same files
// from the new one.
TEST(UndoHistory, MovesToAPlanChangedOutsideTheEdits)
{
    const auto a = Noise(3000, 8);
    auto b = a;
    b[10] = 1;
    auto c = b;
    c[20] = 2;
    UndoHistory h;
    RecordEdit(h, {"set", "1"}, a, Cut(b, {}));
    RecordEdit(h, {"set", "2"}, b, Cut(c, {}));
    ASSERT_TRUE(StepHistory(h, c, true));
    auto kept = b;
    kept.insert(kept.end(), {7, 7, 7});
    ASSERT_TRUE(MoveHistory(h, b, kept));
    EXPECT_TRUE(HistoryFits(h, kept));
    UndoHistory back = h;
    EXPECT_EQ(StepHistory(back, kept, true), a);
    EXPECT_EQ(StepHistory(h, kept, false), c);
    // Changes that do not start from the file given are left as they are.
    const uint64_t planHash = h.planHash;
    EXPECT_FALSE(MoveHistory(h, Noise(10, 9), kept));
    EXPECT_EQ(h.planHash, planHash);
}

}  // namespace
}  // namespace korvelt
