#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NodeFreeList.h"

// The transport's tables. None of them owns the values it stores, none is thread-safe by
// itself (TThreadStack only carries a lock for its users to take), and none rehashes: the
// owner picks the bucket count once. Item nodes are recycled, so that add and remove cost no
// heap traffic once a table has reached its working size.

namespace kiv {

// Integer-keyed chained hash table. Duplicate keys are allowed; a lookup finds the most
// recently added one.
class TNumHashList {
public:
    using RemoveHandler = std::function<void(void* value)>;

    // Throws std::invalid_argument for a bucket count of 0.
    explicit TNumHashList(std::uint32_t bucketCount);
    // Frees the items without calling the on-remove handler: whoever wants to hear about
    // every value calls clear() first.
    ~TNumHashList();
    TNumHashList(const TNumHashList&) = delete;
    TNumHashList& operator=(const TNumHashList&) = delete;

    void add(std::uint32_t key, void* value);
    std::optional<void*> find(std::uint32_t key) const;
    // Takes out the most recent item with this key.
    bool remove(std::uint32_t key);
    void clear();
    std::int32_t count() const { return count_; }

    // Called with the value of every item that remove() or clear() takes out, after the item
    // has left the table (so the handler may use the table).
    void setOnRemove(RemoveHandler handler) { onRemove_ = std::move(handler); }

private:
    struct Item {
        Item* next = nullptr;
        std::uint32_t key = 0;
        void* value = nullptr;
    };

    Item*& bucketOf(std::uint32_t key) { return buckets_[key % buckets_.size()]; }
    void notifyRemoved(void* value) const;

    std::vector<Item*> buckets_;
    std::int32_t count_ = 0;
    RemoveHandler onRemove_;
    NodeFreeList<Item> spare_;
};

// Hash list that remembers insertion order. A key occurs at most once.
class THashList {
public:
    struct Entry {
        Entry* prev = nullptr;
        std::int32_t key = 0;
        void* value = nullptr;
        Entry* next = nullptr;
    };

    // Throws std::invalid_argument for a bucket count of 0.
    explicit THashList(std::uint32_t bucketCount);
    ~THashList();
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;

    // A present key gets the new value and keeps its place; a new key goes to the end.
    void add(std::int32_t key, void* value);
    std::optional<void*> find(std::int32_t key) const;
    // Replaces the value of a present key only.
    bool setValue(std::int32_t key, void* value);
    bool remove(std::int32_t key);
    void clear();
    std::int32_t count() const { return count_; }

    // The order list, oldest first, walked by `next`. A walker that removes entries reads
    // `next` before removing the current one.
    const Entry* first() const { return first_; }
    const Entry* last() const { return last_; }

private:
    Entry* entryOf(std::int32_t key) const;
    void append(Entry* entry);
    void unlink(Entry* entry);

    TNumHashList index_;  // key -> Entry*
    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
    std::int32_t count_ = 0;
    NodeFreeList<Entry> spare_;
};

// String-keyed chained hash table of integers. Keys are compared as exact byte strings;
// duplicates are allowed and the most recently added one is found first.
class TStrHash {
public:
    // Throws std::invalid_argument for a bucket count of 0.
    explicit TStrHash(std::uint32_t bucketCount);
    ~TStrHash();
    TStrHash(const TStrHash&) = delete;
    TStrHash& operator=(const TStrHash&) = delete;

    void add(std::string_view key, std::int32_t value);
    // -1 when the key is absent.
    std::int32_t valueOf(std::string_view key) const;
    // Takes out the most recent item with this key.
    bool remove(std::string_view key);
    void clear();
    std::int32_t count() const { return count_; }

    // Rotate left by 2 bits, then XOR each byte in.
    static std::uint32_t hash(std::string_view key);

private:
    struct Item {
        Item* next = nullptr;
        std::string key;
        std::int32_t value = 0;
    };

    Item*& bucketOf(std::string_view key) { return buckets_[hash(key) % buckets_.size()]; }

    std::vector<Item*> buckets_;
    std::int32_t count_ = 0;
    NodeFreeList<Item> spare_;
};

// LIFO stack of pointers with a lock that its owner takes around push and pop (it is
// BasicLockable, so std::lock_guard<TThreadStack> works). Destroying it frees its nodes, not
// the data they point to.
class TThreadStack {
public:
    TThreadStack() = default;
    ~TThreadStack();
    TThreadStack(const TThreadStack&) = delete;
    TThreadStack& operator=(const TThreadStack&) = delete;

    // Throws std::bad_alloc only when the stack is higher than it has ever been and the heap
    // is exhausted.
    void push(void* value);
    // std::nullopt, with nothing changed, when the stack is empty.
    std::optional<void*> pop();
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    std::int32_t count() const { return count_; }

private:
    struct Node {
        void* value = nullptr;
        Node* next = nullptr;  // the node below
    };

    std::mutex mutex_;
    Node* top_ = nullptr;
    std::int32_t count_ = 0;
    NodeFreeList<Node> spare_;
};

}  // namespace kiv
