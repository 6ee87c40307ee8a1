#include "UndoHistory.h"

#include <gtest/gtest.h>

namespace korvelt {
namespace {

UndoHistory Sample()
{
    UndoHistory h;
    h.base = {0xD0, 0xCF, 0x11, 0xE0, 0, 1, 2, 3};
    h.edits = {{"set", "3", "Duration", "10дн"}, {"add-job", "Кровля", "--duration", "5дн"}, {"link", "3", "4"}};
    h.applied = 2;
    h.planHash = HashBytes({1, 2, 3});
    return h;
}

TEST(UndoHistory, RoundTripsThroughItsBytes)
{
    const UndoHistory h = Sample();
    const auto back = DecodeUndoHistory(EncodeUndoHistory(h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->base, h.base);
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

TEST(UndoHistory, HashTellsFilesApart)
{
    EXPECT_NE(HashBytes({1, 2, 3}), HashBytes({1, 2, 4}));
    EXPECT_NE(HashBytes({}), HashBytes({0}));
    EXPECT_EQ(HashBytes({9, 9}), HashBytes({9, 9}));
}

}  // namespace
}  // namespace korvelt
