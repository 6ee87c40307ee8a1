/*
 * Runs the same random inserts, erases and lookups on a hash map and on std::map, which serves as
 * the model, and compares the two after each round. A hash with seven values forces collisions
 * there. A second test stores copies of one shared pointer and reads its use count, which shows
 * whether erasing and clearing really destroy the stored values.
 */
#include "common/FlatMap.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

using namespace common;

namespace {

// Few distinct hashes: long runs of colliding keys, which wrap around the
// array's end and are cut by erases in their middle.
struct FewHashes {
    // Keys 0 to 199 fall on seven hashes, so up to 29 keys share one. Keys must not be negative,
    // as the remainder would be too.
    size_t operator()(int key) const noexcept { return size_t(key % 7); }
};

void ExpectSame(FlatMap<int, int, FewHashes>& map, const std::map<int, int>& model)
{
    ASSERT_EQ(map.Size(), model.size());
    // Covers the whole range the test draws keys from, so absent keys are checked as well as
    // present ones.
    for (int key = 0; key < 200; ++key) {
        const int* found = map.Find(key);
        auto it = model.find(key);
        ASSERT_EQ(found != nullptr, it != model.end()) << key;
        if (found)
            EXPECT_EQ(*found, it->second) << key;
    }
    size_t seen = 0;
    map.ForEach([&](int key, int value) {
        ++seen;
        // A key the model lacks makes at() throw; the count below catches entries visited twice or
        // skipped.
        EXPECT_EQ(model.at(key), value);
    });
    EXPECT_EQ(seen, model.size());
}

}  // namespace

TEST(FlatMap, AgreesWithAnOrderedMapThroughInsertsErasesAndGrowth)
{
    std::mt19937 rng(7);
    FlatMap<int, int, FewHashes> map;
    std::map<int, int> model;
    for (int round = 0; round < 40; ++round) {
        for (int n = 0; n < 60; ++n) {
            const int key = int(rng() % 200);
            switch (rng() % 3) {
            case 0: {
                const auto [value, added] = map.TryEmplace(key, key * 3);
                EXPECT_EQ(added, model.emplace(key, key * 3).second);
                *value += 1;
                model[key] += 1;
                break;
            }
            case 1:
                EXPECT_EQ(map.Erase(key), model.erase(key) == 1) << key;
                break;
            default:
                EXPECT_EQ(map.Find(key) != nullptr, model.count(key) == 1);
            }
        }
        ExpectSame(map, model);
        if (round % 10 == 9) {
            // Rounds 9, 19, 29 and 39 give the divisors 2, 3, 4 and 2.
            const int divisor = 2 + round % 3;
            map.EraseIf([&](int key, int) { return key % divisor == 0; });
            std::erase_if(model, [&](const auto& entry) { return entry.first % divisor == 0; });
            ExpectSame(map, model);
        }
    }
    map.Clear();
    model.clear();
    ExpectSame(map, model);
    map.TryEmplace(5, 1);
    model.emplace(5, 1);
    ExpectSame(map, model);
}

TEST(FlatMap, ErasedAndClearedValuesAreDestroyed)
{
    struct Hash {
        size_t operator()(int key) const noexcept { return size_t(key); }
    };
    auto held = std::make_shared<int>(0);
    FlatMap<int, std::shared_ptr<int>, Hash> map;
    for (int key = 0; key < 100; ++key)
        map.TryEmplace(key, held);
    EXPECT_EQ(held.use_count(), 101);
    for (int key = 0; key < 100; key += 2)
        map.Erase(key);
    EXPECT_EQ(held.use_count(), 51);
    map.EraseIf([](int key, const std::shared_ptr<int>&) { return key % 3 == 0; });
    // The 50 odd keys are left, and 17 of them divide by 3: 3, 9, up to 99.
    EXPECT_EQ(held.use_count(), 51 - 17);
    map.Clear();
    EXPECT_EQ(held.use_count(), 1);
    // A few entries in the large array: cleared by letting the array go.
    map.TryEmplace(1, held);
    map.TryEmplace(2, held);
    map.Clear();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(map.Find(1), nullptr);
    map.TryEmplace(3, held);
    EXPECT_EQ(held.use_count(), 2);
}
