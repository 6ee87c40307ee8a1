// The flat hash index against a standard map, with hashes that crowd the keys
// into a few probe runs so that erasing moves entries back across the end of
// the slot array.
#include "FlatIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace mathtest {
namespace {

struct CrowdedHash {
    // Only the top bits choose the slot: keys fall into eight homes.
    uint64_t operator()(int key) const noexcept { return uint64_t(key % 8) << 61; }
};
struct SpreadHash {
    uint64_t operator()(int key) const noexcept { return uint64_t(key) * 0x9E3779B97F4A7C15ull; }
};

template <class Hash>
void CompareWithMap(unsigned seed, int operations, int keyRange)
{
    math::CFlatIndex<int, Hash> index;
    std::unordered_map<int, int> expected;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> key(0, keyRange - 1), op(0, 9);
    for (int i = 0; i < operations; ++i) {
        const int k = key(rng);
        switch (op(rng)) {
        case 0:
        case 1:
        case 2:
            ASSERT_EQ(index.Erase(k), expected.erase(k) == 1) << "erase " << k << " at step " << i;
            break;
        case 3:
            index.Clear();
            expected.clear();
            break;
        default:
            ASSERT_EQ(index.Insert(k, i), expected.try_emplace(k, i).second) << "insert " << k << " at step " << i;
        }
        ASSERT_EQ(index.Size(), expected.size());
        for (int probe = 0; probe < keyRange; probe += 7) {
            const auto it = expected.find(probe);
            ASSERT_EQ(index.Find(probe), it == expected.end() ? -1 : it->second) << "find " << probe << " at step " << i;
        }
    }
}

TEST(FlatIndex, AgreesWithAMapThroughInsertsErasesAndClears)
{
    struct Case {
        const char* what;
        void (*run)(unsigned, int, int);
        int keyRange;
    };
    const Case cases[] = {
        {"keys crowded into eight homes", &CompareWithMap<CrowdedHash>, 60},
        {"keys spread, the array doubling", &CompareWithMap<SpreadHash>, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned seed = 1; seed <= 3; ++seed)
            c.run(seed, 3000, c.keyRange);
    }
}

TEST(FlatIndex, TheFirstValueOfAKeyStays)
{
    math::CFlatIndex<int, SpreadHash> index;
    EXPECT_EQ(index.Find(5), -1);
    EXPECT_TRUE(index.Insert(5, 1));
    EXPECT_FALSE(index.Insert(5, 2));
    EXPECT_EQ(index.Find(5), 1);
    EXPECT_FALSE(index.Erase(6));
    EXPECT_TRUE(index.Erase(5));
    EXPECT_EQ(index.Find(5), -1);
}

}  // namespace
}  // namespace mathtest
