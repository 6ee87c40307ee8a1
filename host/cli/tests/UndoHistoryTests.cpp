#include "UndoHistory.h"

#include <gtest/gtest.h>

namespace korvelt {
namespace {

UndoHistory Sample()
{
    UndoHistory h;
    h.base = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0, 1, 2, 3});
    h.edits = {{"set", "3", "Duration", "10дн"}, {"add-job", "Кровля", "--duration", "5дн"}, {"link", "3", "4"}};
    h.applied = 2;
    h.planHash = HashBytes(std::vector<uint8_t>{1, 2, 3});
    return h;
}

TEST(UndoHistory, RoundTripsThroughItsBytes)
{
    const UndoHistory h = Sample();
    const auto back = DecodeUndoHistory(EncodeUndoHistory(h));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->base);
    EXPECT_EQ(*back->base, *h.base);
    EXPECT_EQ(back->edits, h.edits);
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
    auto bytes = EncodeUndoHistory(Sample());
    // The applied count is the last word: more than the edits is refused.
    bytes[bytes.size() - 4] = 4;
    EXPECT_FALSE(DecodeUndoHistory(bytes));

    auto huge = EncodeUndoHistory(Sample());
    // The base size (after magic, version and hash) claims more than the file holds.
    huge[8 + 4 + 8 + 7] = 0x7F;
    EXPECT_FALSE(DecodeUndoHistory(huge));

    auto magic = EncodeUndoHistory(Sample());
    magic[0] = 'X';
    EXPECT_FALSE(DecodeUndoHistory(magic));
}

uint64_t Hash(const std::vector<uint8_t>& bytes) { return HashBytes(bytes); }

TEST(UndoHistory, HashTellsFilesApart)
{
    EXPECT_NE(Hash({1, 2, 3}), Hash({1, 2, 4}));
    EXPECT_NE(Hash({}), Hash({0}));
    EXPECT_EQ(Hash({9, 9}), Hash({9, 9}));
}

// A plan saved in runs is hashed run by run; the history's hash must match
// the file's bytes read back whole, wherever the runs are cut.
TEST(UndoHistory, HashOfRunsIsTheHashOfTheirBytes)
{
    const std::vector<uint8_t> bytes{7, 0, 255, 3, 3, 1, 9, 42};
    for (size_t cut : {size_t(0), size_t(1), size_t(5), bytes.size()}) {
        const std::vector<kv::ImageRun> runs{{bytes.data(), cut}, {bytes.data() + cut, 0},
                                             {bytes.data() + cut, bytes.size() - cut}};
        EXPECT_EQ(HashBytes(runs), Hash(bytes)) << cut;
    }
}

// The history written in runs is the same file as the one encoded whole.
TEST(UndoHistory, RunsHoldTheEncodedBytes)
{
    for (const bool withBase : {true, false}) {
        UndoHistory h = Sample();
        if (!withBase)
            h.base = nullptr;
        std::vector<uint8_t> head, tail;
        const std::vector<uint8_t> joined = kv::JoinRuns(EncodeUndoHistory(h, head, tail));
        EXPECT_EQ(joined, EncodeUndoHistory(h)) << withBase;
        const auto back = DecodeUndoHistory(joined);
        ASSERT_TRUE(back && back->base);
        EXPECT_EQ(back->base->size(), withBase ? h.base->size() : 0u);
    }
}

}  // namespace
}  // namespace korvelt
