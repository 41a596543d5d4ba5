/*
 * Exercises four containers: two tables keyed by numbers, one keyed by strings, and a stack that
 * doubles as its own lock. The number tables and the stack hold untyped pointers, for which the
 * tests use addresses from a small static array, while the string table holds integers. Small
 * bucket counts force keys into shared chains, so that lookup, removal and clearing have to follow
 * links. The ordered list is read from both ends, since a broken back link would not show in a
 * forward walk.
 */
#include "foundation/uDataStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kiv {
namespace {

// Distinct addresses to store as values; the tables never look at what they point to.
int slots[8];
// i must lie in 0 to 7; callers with larger keys reduce them with % 8 or & 7 first.
void* slot(int i) {
    return &slots[i];
}

// --- TNumHashList ---

TEST(TNumHashList, FindsWhatWasAddedAndTellsAbsentFromNullValue) {
    TNumHashList table(1000);
    table.add(7, slot(1));
    table.add(0xFFFFFFFFu, nullptr);

    // find wraps the value in an optional, so a stored null pointer and a missing key give
    // different answers.
    EXPECT_EQ(table.find(7), std::optional<void*>(slot(1)));
    ASSERT_TRUE(table.find(0xFFFFFFFFu).has_value());
    EXPECT_EQ(*table.find(0xFFFFFFFFu), nullptr);
    EXPECT_FALSE(table.find(8).has_value());
    EXPECT_EQ(table.count(), 2);
}

TEST(TNumHashList, KeysSharingABucketStayApart) {
    TNumHashList table(10);  // 3, 13 and 23 all land in bucket 3
    table.add(3, slot(0));
    table.add(13, slot(1));
    table.add(23, slot(2));

    EXPECT_TRUE(table.remove(13));  // from the middle of the chain
    // Both neighbours of the removed key must still be reachable, which fails if the chain is cut
    // instead of relinked.
    EXPECT_EQ(table.find(3), std::optional<void*>(slot(0)));
    EXPECT_FALSE(table.find(13).has_value());
    EXPECT_EQ(table.find(23), std::optional<void*>(slot(2)));
    // A second removal finds nothing, returns false and must leave the count at 2.
    EXPECT_FALSE(table.remove(13));
    EXPECT_EQ(table.count(), 2);
}

TEST(TNumHashList, DuplicateKeysAreKeptAndTheNewestIsFoundAndRemovedFirst) {
    TNumHashList table(1000);
    table.add(42, slot(0));
    table.add(42, slot(1));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.find(42), std::optional<void*>(slot(1)));

    // Each call takes away one entry, not all entries with that key, so the older value comes back
    // into view.
    EXPECT_TRUE(table.remove(42));
    EXPECT_EQ(table.find(42), std::optional<void*>(slot(0)));
    EXPECT_TRUE(table.remove(42));
    EXPECT_FALSE(table.find(42).has_value());
    EXPECT_EQ(table.count(), 0);
}

TEST(TNumHashList, OnRemoveHearsEveryValueThatLeaves) {
    TNumHashList table(4);
    std::vector<void*> removed;
    // Key i is stored with slot(i), so the pointer's distance from slots gives the key back:
    // slot(2) yields 2. The handler searches the table while the removal is still in progress, so
    // the entry must be unlinked before the call and the chains must be usable.
    table.setOnRemove([&](void* value) {
        removed.push_back(value);
        const auto key = static_cast<std::uint32_t>(static_cast<int*>(value) - slots);
        EXPECT_FALSE(table.find(key).has_value()) << "handler ran before key " << key << " left";
    });
    for (int i = 0; i < 4; ++i) table.add(static_cast<std::uint32_t>(i), slot(i));

    // A key that is not there must not trigger the handler.
    EXPECT_FALSE(table.remove(99));
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(table.remove(1));
    EXPECT_EQ(removed, std::vector<void*>{slot(1)});

    table.clear();
    EXPECT_EQ(table.count(), 0);
    // clear may report the values in any order, so both lists are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    std::vector<void*> expected{slot(0), slot(1), slot(2), slot(3)};  // 1 heard only once
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (std::uint32_t key = 0; key < 4; ++key) EXPECT_FALSE(table.find(key).has_value());
}

TEST(TNumHashList, AClearedTableCanBeFilledAgain) {
    TNumHashList table(3);
    // Fifty keys in three buckets give chains of 16 or 17 entries, so clear has to free whole
    // chains and not just their heads.
    for (std::uint32_t key = 0; key < 50; ++key) table.add(key, slot(key % 8));
    table.clear();
    for (std::uint32_t key = 100; key < 150; ++key) table.add(key, slot(key % 8));

    EXPECT_EQ(table.count(), 50);
    EXPECT_FALSE(table.find(10).has_value());
    EXPECT_EQ(table.find(149), std::optional<void*>(slot(149 % 8)));
}

// The bucket of a numeric key is a remainder by the bucket count, which is undefined for zero, so
// the constructor has to refuse it before any key is added.
TEST(KeyedContainers, RefuseZeroBuckets) {
    EXPECT_THROW(TNumHashList(0), std::invalid_argument);
    EXPECT_THROW(THashList(0), std::invalid_argument);
    EXPECT_THROW(TStrHash(0), std::invalid_argument);
}

// --- THashList ---

std::vector<std::int32_t> keysForward(const THashList& list) {
    std::vector<std::int32_t> keys;
    for (const THashList::Entry* e = list.first(); e != nullptr; e = e->next)
        keys.push_back(e->key);
    return keys;
}

// Follows prev from the last entry and then reverses, so the result equals keysForward exactly
// when both link directions agree.
std::vector<std::int32_t> keysBackward(const THashList& list) {
    std::vector<std::int32_t> keys;
    for (const THashList::Entry* e = list.last(); e != nullptr; e = e->prev) keys.push_back(e->key);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

TEST(THashList, WalksInInsertionOrder) {
    THashList list(1000);
    // -1 and 295 share a bucket: 0xFFFFFFFF % 1000 == 295.
    for (std::int32_t key : {5, -1, 295, 0}) list.add(key, slot(key & 7));

    const std::vector<std::int32_t> expected{5, -1, 295, 0};
    EXPECT_EQ(keysForward(list), expected);
    EXPECT_EQ(keysBackward(list), expected);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.find(-1), std::optional<void*>(slot(-1 & 7)));
    EXPECT_EQ(list.find(295), std::optional<void*>(slot(295 & 7)));
}

TEST(THashList, AddingAPresentKeyReplacesTheValueAndKeepsItsPlace) {
    THashList list(1000);
    list.add(1, slot(1));
    list.add(2, slot(2));
    list.add(3, slot(3));

    list.add(1, slot(7));

    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(keysForward(list), (std::vector<std::int32_t>{1, 2, 3}));
    // Read through the order list here and through the index on the next line: both must see the
    // replaced value.
    EXPECT_EQ(list.first()->value, slot(7));
    EXPECT_EQ(list.find(1), std::optional<void*>(slot(7)));
}

TEST(THashList, SetValueChangesOnlyPresentKeys) {
    THashList list(16);
    list.add(1, slot(1));

    EXPECT_TRUE(list.setValue(1, slot(5)));
    // Unlike add, setValue inserts nothing for an absent key.
    EXPECT_FALSE(list.setValue(2, slot(6)));

    EXPECT_EQ(list.find(1), std::optional<void*>(slot(5)));
    EXPECT_FALSE(list.find(2).has_value());
    EXPECT_EQ(list.count(), 1);
}

// Keys in insertion order, the key to remove, and the keys expected afterwards in the same order.
struct DeleteCase {
    std::vector<std::int32_t> keys;
    std::int32_t removed;
    std::vector<std::int32_t> left;
};

TEST(THashList, DeletingKeepsTheOrderListIntactAtBothEnds) {
    const DeleteCase cases[] = {
        {{1, 2, 3}, 1, {2, 3}},  // first
        {{1, 2, 3}, 2, {1, 3}},  // middle
        {{1, 2, 3}, 3, {1, 2}},  // last
        {{1}, 1, {}},            // only
        {{1, 2}, 9, {1, 2}},     // absent
    };
    for (const auto& c : cases) {
        // With two buckets, keys 1 and 3 share a chain, so removing one tests the bucket links as
        // well as the order links.
        THashList list(2);
        for (std::int32_t key : c.keys) list.add(key, slot(key));

        // Success is derived from the sizes: removing 9 from {1, 2} leaves two keys, so false is
        // expected.
        EXPECT_EQ(list.remove(c.removed), c.left.size() < c.keys.size()) << c.removed;

        EXPECT_EQ(keysForward(list), c.left) << c.removed;
        EXPECT_EQ(keysBackward(list), c.left) << c.removed;
        EXPECT_EQ(list.count(), static_cast<std::int32_t>(c.left.size()));
        EXPECT_EQ(list.first() == nullptr, c.left.empty());
        EXPECT_EQ(list.last() == nullptr, c.left.empty());
        if (!c.left.empty()) {
            // A new end entry must not keep a link to the neighbour that was removed.
            EXPECT_EQ(list.first()->prev, nullptr);
            EXPECT_EQ(list.last()->next, nullptr);
        }
        EXPECT_FALSE(list.find(c.removed).has_value());
    }
}

TEST(THashList, AWalkerMayRemoveTheEntryItStandsOn) {
    THashList list(8);
    for (std::int32_t key = 0; key < 10; ++key) list.add(key, slot(key % 8));

    for (const THashList::Entry* e = list.first(); e != nullptr;) {
        // The successor is taken before the removal, so the walk never reads e after it has left
        // the list.
        const THashList::Entry* next = e->next;
        if (e->key % 2 == 0) list.remove(e->key);
        e = next;
    }

    EXPECT_EQ(keysForward(list), (std::vector<std::int32_t>{1, 3, 5, 7, 9}));
    EXPECT_EQ(keysBackward(list), (std::vector<std::int32_t>{1, 3, 5, 7, 9}));
}

TEST(THashList, ClearEmptiesIndexAndOrder) {
    THashList list(8);
    for (std::int32_t key = 0; key < 20; ++key) list.add(key, slot(0));

    list.clear();

    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_FALSE(list.find(3).has_value());
    // A tail pointer left over from before clear would show here: the new entry has to be first
    // and last at once.
    list.add(3, slot(3));
    EXPECT_EQ(keysForward(list), std::vector<std::int32_t>{3});
}

// --- TStrHash ---

TEST(TStrHash, HashRotatesLeftByTwoAndXorsUnsignedBytes) {
    struct HashCase {
        std::string key;
        std::uint32_t hash;
    };
    // Each step rotates the hash by two bits and xors in the next byte. For "AB", 0x41 becomes
    // 0x104, and xor 0x42 gives 0x146. In the last case bit 7 moves by 30 to 37, which wraps to
    // bit 5.
    const HashCase cases[] = {
        {"", 0},
        {"A", 0x41},
        {"AB", (0x41u << 2) ^ 0x42u},
        {"\xFF", 0xFF},  // bytes count as unsigned
        // 0x80 rotated 15 times by 2 bits is rotated by 30: its bit comes round to 0x20.
        {std::string("\x80", 1) + std::string(15, '\0'), 0x20},
    };
    // The key's length is printed instead of the key, since some keys hold bytes that do not
    // print.
    for (const auto& c : cases) EXPECT_EQ(TStrHash::hash(c.key), c.hash) << c.key.size();
}

// -1 is an ordinary int, so an entry stored with -1 could not be told from an absent key.
TEST(TStrHash, AbsentKeyGivesMinusOne) {
    TStrHash table(256);
    table.add("1.2.3.4:5000#17", 3);

    EXPECT_EQ(table.valueOf("1.2.3.4:5000#17"), 3);
    EXPECT_EQ(table.valueOf("1.2.3.4:5000#18"), -1);
    EXPECT_EQ(table.valueOf(""), -1);
}

TEST(TStrHash, DuplicatesAreKeptAndRemoveTakesTheNewest) {
    TStrHash table(256);
    table.add("k", 1);
    table.add("k", 2);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.valueOf("k"), 2);

    EXPECT_TRUE(table.remove("k"));
    EXPECT_EQ(table.valueOf("k"), 1);
    EXPECT_EQ(table.count(), 1);
    EXPECT_TRUE(table.remove("k"));
    EXPECT_EQ(table.valueOf("k"), -1);
    EXPECT_FALSE(table.remove("k"));
    EXPECT_EQ(table.count(), 0);
}

TEST(TStrHash, KeysCompareAsExactBytes) {
    TStrHash table(1);  // one chain: every lookup has to compare
    // The count of 4 keeps the NUL in the key; without it the string would end after "abc".
    const std::string withNul("abc\0", 4);
    table.add("abc", 1);
    table.add("ABC", 2);
    table.add(withNul, 3);

    // A comparison that stopped at the NUL would match the newer four-byte key first and return 3.
    EXPECT_EQ(table.valueOf("abc"), 1);
    EXPECT_EQ(table.valueOf("ABC"), 2);
    EXPECT_EQ(table.valueOf(withNul), 3);
    EXPECT_EQ(table.valueOf("ab"), -1);
}

TEST(TStrHash, ClearForgetsEveryKey) {
    TStrHash table(16);
    // Forty keys in sixteen buckets put at least three into some bucket, so clear meets real
    // chains.
    for (int i = 0; i < 40; ++i) table.add("key" + std::to_string(i), i);

    table.clear();

    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.valueOf("key7"), -1);
    table.add("key7", 70);
    EXPECT_EQ(table.valueOf("key7"), 70);
}

// --- TThreadStack ---

TEST(TThreadStack, PopsInReverseOrderOfPushing) {
    TThreadStack stack;
    stack.push(slot(0));
    stack.push(nullptr);
    stack.push(slot(2));
    EXPECT_EQ(stack.count(), 3);

    EXPECT_EQ(stack.pop(), std::optional<void*>(slot(2)));
    // A popped null is an optional that holds nullptr, not the empty optional that means nothing
    // was left.
    EXPECT_EQ(stack.pop(), std::optional<void*>(nullptr));
    EXPECT_EQ(stack.pop(), std::optional<void*>(slot(0)));
    EXPECT_EQ(stack.count(), 0);
}

TEST(TThreadStack, PoppingAnEmptyStackFailsAndChangesNothing) {
    TThreadStack stack;
    EXPECT_FALSE(stack.pop().has_value());
    EXPECT_EQ(stack.count(), 0);

    stack.push(slot(1));
    stack.pop();
    // Had the failed pop lowered the count, it would now be -1 and the next push would start from
    // a wrong position.
    EXPECT_FALSE(stack.pop().has_value());
    EXPECT_EQ(stack.count(), 0);
    stack.push(slot(3));
    EXPECT_EQ(stack.pop(), std::optional<void*>(slot(3)));
}

TEST(TThreadStack, ItsLockSerialisesThreadsThatShareIt) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // One address per push, 8000 in all, so the final contents show exactly which pushes survived.
    static char marks[kThreads * kPerThread];
    TThreadStack stack;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&stack, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The stack is used directly as the mutex. The lock covers the push and the pop
                // together: otherwise another thread could push in between, and this pop would
                // take that thread's element.
                std::lock_guard lock(stack);
                stack.push(&marks[t * kPerThread + i]);
                // Every other push is undone at once, so pushes and pops interleave.
                if (i % 2 == 1) stack.pop();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // Each thread pushes 2000 and undoes 1000, which leaves 4 * 1000 = 4000.
    EXPECT_EQ(stack.count(), kThreads * kPerThread / 2);
    std::vector<void*> left;
    while (auto value = stack.pop()) left.push_back(*value);
    std::vector<void*> evenPushes;
    // t * kPerThread is even, so the surviving even i are the even indexes of the whole array.
    // They are collected in rising address order, so only left needs sorting.
    for (int i = 0; i < kThreads * kPerThread; i += 2) evenPushes.push_back(&marks[i]);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, evenPushes);
}

}  // namespace
}  // namespace kiv
