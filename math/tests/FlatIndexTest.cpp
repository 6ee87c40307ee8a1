// The flat hash index against a standard map, with hashes that crowd the keys
// into a few probe runs so that erasing moves entries back across the end of
// the slot array, and tags that agree for different keys.
#include "FlatIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace mathtest {
namespace {

// Keys live with the owner, as vertices do: a number is a place in `keys`.
struct Owner {
    uint64_t (*hash)(int key);
    math::CFlatIndex index;
    std::vector<int> keys;

    auto Same(int key) const
    {
        return [this, key](int number) { return keys[size_t(number)] == key; };
    }
    int Find(int key) const
    {
        const int number = index.Find(hash(key), Same(key));
        return number < 0 ? -1 : number;
    }
    bool Insert(int key)
    {
        const bool stored = index.Insert(hash(key), int(keys.size()), Same(key)) == math::CFlatIndex::kNone;
        keys.push_back(key);  // a refused key's place stays unused
        return stored;
    }
};

// Only eight hashes, equal in their tags too: every lookup compares keys.
uint64_t Crowded(int key) { return uint64_t(key % 8) << 61; }
uint64_t Spread(int key) { return uint64_t(key + 1) * 0x9E3779B97F4A7C15ull; }

TEST(FlatIndex, AgreesWithAMapThroughInsertsErasesAndClears)
{
    struct Case {
        const char* what;
        uint64_t (*hash)(int);
        int keyRange;
    };
    const Case cases[] = {
        {"keys crowded into eight homes", &Crowded, 60},
        {"keys spread, the array doubling", &Spread, 5000},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            Owner owner{c.hash, {}, {}};
            std::unordered_map<int, int> expected;  // key -> its place in owner.keys
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> key(0, c.keyRange - 1), op(0, 19);
            for (int step = 0; step < 3000; ++step) {
                const int k = key(rng);
                const int what = op(rng);
                if (what < 6) {
                    ASSERT_EQ(owner.index.Erase(c.hash(k), owner.Same(k)), expected.erase(k) == 1) << "step " << step;
                } else if (what == 6) {
                    owner.index.Clear();
                    expected.clear();
                } else {
                    const int place = int(owner.keys.size());
                    ASSERT_EQ(owner.Insert(k), expected.try_emplace(k, place).second) << "step " << step;
                }
                ASSERT_EQ(owner.index.Size(), expected.size());
                for (int probe = step % 7; probe < c.keyRange; probe += 7) {
                    const auto it = expected.find(probe);
                    ASSERT_EQ(owner.Find(probe), it == expected.end() ? -1 : it->second) << "step " << step;
                }
            }
        }
    }
}

TEST(FlatIndex, TheFirstNumberOfAKeyStays)
{
    Owner owner{&Spread, {}, {}};
    EXPECT_EQ(owner.Find(5), -1);
    EXPECT_TRUE(owner.Insert(5));
    EXPECT_FALSE(owner.Insert(5));
    EXPECT_EQ(owner.Find(5), 0);
    EXPECT_FALSE(owner.index.Erase(Spread(6), owner.Same(6)));
    EXPECT_TRUE(owner.index.Erase(Spread(5), owner.Same(5)));
    EXPECT_EQ(owner.Find(5), -1);
}

}  // namespace
}  // namespace mathtest
