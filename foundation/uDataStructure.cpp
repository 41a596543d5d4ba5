/*
 * Builds the bucket chains, the insertion-order list and the stack from nodes that each table
 * takes from its own spare_ list and gives back on removal. New items go in at the head of their
 * bucket, which is why the latest duplicate is found and removed first. THashList keeps two
 * structures in step: an order list of entries, and a TNumHashList whose stored values are the
 * addresses of those entries, so an entry must enter and leave both together. Counts are kept by
 * hand next to the links.
 */
#include "foundation/uDataStructure.h"

#include <bit>
#include <stdexcept>

namespace kiv {

namespace {

// Runs in the member initialiser, so a zero count throws before any key % size could divide by
// zero. THashList gets the same check through index_.
std::size_t checkedBucketCount(std::uint32_t bucketCount) {
    if (bucketCount == 0) throw std::invalid_argument("hash table needs at least one bucket");
    return bucketCount;
}

// Hands every item of every chain to `visit` and leaves the buckets empty. `visit` may
// recycle the item, since the next link is read first.
template <class Item, class Visit>
void drainBuckets(std::vector<Item*>& buckets, Visit visit) {
    for (Item*& head : buckets) {
        Item* item = head;
        head = nullptr;
        while (item != nullptr) {
            Item* next = item->next;
            visit(item);
            item = next;
        }
    }
}

}  // namespace

// --- TNumHashList ---

TNumHashList::TNumHashList(std::uint32_t bucketCount)
    : buckets_(checkedBucketCount(bucketCount), nullptr) {}

TNumHashList::~TNumHashList() {
    drainBuckets(buckets_, [this](Item* item) { spare_.give(item); });
}

void TNumHashList::add(std::uint32_t key, void* value) {
    Item* item = spare_.take();
    item->key = key;
    item->value = value;
    Item*& head = bucketOf(key);
    item->next = head;
    head = item;
    ++count_;
}

std::optional<void*> TNumHashList::find(std::uint32_t key) const {
    // Keys that share a bucket need the comparison: with 10 buckets, 3 and 13 both land in bucket
    // 3.
    for (const Item* item = buckets_[key % buckets_.size()]; item != nullptr; item = item->next) {
        if (item->key == key) return item->value;
    }
    return std::nullopt;
}

bool TNumHashList::remove(std::uint32_t key) {
    // `link` is the pointer that leads to the item, either the bucket slot or the previous item's
    // next, so taking out the head needs no special case.
    for (Item** link = &bucketOf(key); *link != nullptr; link = &(*link)->next) {
        Item* item = *link;
        if (item->key != key) continue;
        *link = item->next;
        --count_;
        // Read before the item is given back, because the handler may add to the table and get
        // this very item again.
        void* value = item->value;
        spare_.give(item);
        notifyRemoved(value);
        return true;
    }
    return false;
}

void TNumHashList::clear() {
    std::vector<void*> values;
    // Reserving before the drain means that running out of memory throws while the table is still
    // whole.
    if (onRemove_) values.reserve(static_cast<std::size_t>(count_));
    drainBuckets(buckets_, [&](Item* item) {
        if (onRemove_) values.push_back(item->value);
        spare_.give(item);
    });
    count_ = 0;
    // Runs only once the table is empty and count_ is 0, so whatever the handler adds stays in.
    // Values arrive bucket by bucket, not in insertion order.
    for (void* value : values) notifyRemoved(value);
}

void TNumHashList::notifyRemoved(void* value) const {
    if (onRemove_) onRemove_(value);
}

// --- THashList ---

THashList::THashList(std::uint32_t bucketCount) : index_(bucketCount) {}

THashList::~THashList() {
    clear();
}

void THashList::add(std::int32_t key, void* value) {
    // Overwriting here keeps duplicates out of index_, so one index_.remove() is enough to forget
    // a key.
    if (Entry* entry = entryOf(key)) {
        entry->value = value;
        return;
    }
    Entry* entry = spare_.take();
    entry->key = key;
    entry->value = value;
    append(entry);
    // The cast is one-to-one, -1 becoming 4294967295, so negative keys stay distinct as long as
    // every index_ call uses it.
    index_.add(static_cast<std::uint32_t>(key), entry);
    ++count_;
}

std::optional<void*> THashList::find(std::int32_t key) const {
    if (const Entry* entry = entryOf(key)) return entry->value;
    return std::nullopt;
}

bool THashList::setValue(std::int32_t key, void* value) {
    Entry* entry = entryOf(key);
    if (entry == nullptr) return false;
    entry->value = value;
    return true;
}

bool THashList::remove(std::int32_t key) {
    Entry* entry = entryOf(key);
    if (entry == nullptr) return false;
    // Drops only the stored address; the entry stays intact for unlink(), which still needs its
    // neighbours, and is given back last.
    index_.remove(static_cast<std::uint32_t>(key));
    unlink(entry);
    spare_.give(entry);
    --count_;
    return true;
}

void THashList::clear() {
    index_.clear();
    Entry* entry = first_;
    while (entry != nullptr) {
        Entry* next = entry->next;
        spare_.give(entry);
        entry = next;
    }
    first_ = nullptr;
    last_ = nullptr;
    count_ = 0;
}

THashList::Entry* THashList::entryOf(std::int32_t key) const {
    const std::optional<void*> found = index_.find(static_cast<std::uint32_t>(key));
    return found ? static_cast<Entry*>(*found) : nullptr;
}

void THashList::append(Entry* entry) {
    entry->prev = last_;
    entry->next = nullptr;
    if (last_ != nullptr) {
        last_->next = entry;
    } else {
        first_ = entry;
    }
    last_ = entry;
}

// A missing neighbour means the entry is at that end, so first_ or last_ moves instead; removing
// the sole entry sets both to nullptr.
void THashList::unlink(Entry* entry) {
    (entry->prev != nullptr ? entry->prev->next : first_) = entry->next;
    (entry->next != nullptr ? entry->next->prev : last_) = entry->prev;
    entry->prev = nullptr;
    entry->next = nullptr;
}

// --- TStrHash ---

TStrHash::TStrHash(std::uint32_t bucketCount)
    : buckets_(checkedBucketCount(bucketCount), nullptr) {}

TStrHash::~TStrHash() {
    clear();
}

void TStrHash::add(std::string_view key, std::int32_t value) {
    Item* item = spare_.take();
    item->key.assign(key);  // a recycled item reuses its string's buffer
    item->value = value;
    Item*& head = bucketOf(key);
    item->next = head;
    head = item;
    ++count_;
}

// A stored -1 looks the same as an absent key.
std::int32_t TStrHash::valueOf(std::string_view key) const {
    for (const Item* item = buckets_[hash(key) % buckets_.size()]; item != nullptr;
         item = item->next) {
        if (item->key == key) return item->value;
    }
    return -1;
}

bool TStrHash::remove(std::string_view key) {
    for (Item** link = &bucketOf(key); *link != nullptr; link = &(*link)->next) {
        Item* item = *link;
        if (item->key != key) continue;
        *link = item->next;
        spare_.give(item);
        --count_;
        return true;
    }
    return false;
}

void TStrHash::clear() {
    drainBuckets(buckets_, [this](Item* item) { spare_.give(item); });
    count_ = 0;
}

std::uint32_t TStrHash::hash(std::string_view key) {
    std::uint32_t h = 0;
    // "ab" goes 0x61, then 0x184 ^ 0x62 = 0x1E6, while "ba" gives 0x1E9, so order counts. The cast
    // stops bytes from 0x80 up being sign-extended into the upper bits.
    for (const char c : key) h = std::rotl(h, 2) ^ static_cast<unsigned char>(c);
    return h;
}

// --- TThreadStack ---

TThreadStack::~TThreadStack() {
    while (top_ != nullptr) {
        Node* node = top_;
        top_ = node->next;
        spare_.give(node);
    }
}

void TThreadStack::push(void* value) {
    Node* node = spare_.take();
    node->value = value;
    node->next = top_;
    top_ = node;
    ++count_;
}

std::optional<void*> TThreadStack::pop() {
    // A pushed nullptr comes back as an optional holding nullptr, distinct from this empty one.
    if (top_ == nullptr) return std::nullopt;
    Node* node = top_;
    top_ = node->next;
    --count_;
    void* value = node->value;
    spare_.give(node);
    return value;
}

}  // namespace kiv
