/*
 * flat_map.h -- the one hash table of the layers under the module, and the
 * one hash mixer: a map from pointer-sized keys to values kept in one flat
 * array (open addressing, linear probing, backward-shift deletion), and the
 * word mixer and text hash that the symbol and name tables use.  Shared by
 * the engine layer, the host C API and the host objects; not installed.
 *
 *     vela::FlatMap<const void *, RootKind> roots;
 *     roots.insert_or_assign(p, RootKind::Value);
 *     if (const RootKind *k = roots.find(p)) ...;
 *     roots.erase(p);                                  // true: p was there
 *     vela::FlatSet<const void *> live;   live.insert(p);   live.contains(p);
 *
 * Keys are pointers or integers of at most 64 bits; key 0 (the null
 * pointer) marks an empty slot and is never stored.  Adding and removing
 * allocate nothing once the table has grown, where a node-based map
 * allocates and frees a node for every key: the host and the engine layer
 * add and remove a few on every request.  A value's address holds until
 * the next insert or erase (either may move entries).
 */
#ifndef VELA_FLAT_MAP_H
#define VELA_FLAT_MAP_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace vela {

/* 2^64 divided by the golden ratio: multiplying by it spreads every bit of a
 * word into the product's top bits (Fibonacci hashing). */
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

/* Folds the word w into the running hash h. */
inline uint64_t hash_mix(uint64_t h, uint64_t w)
{
    h = (h ^ w) * kHashMultiplier;
    return h ^ (h >> 32);
}

/*
 * The hash of the n bytes at p, eight at a time through hash_mix: a
 * byte-at-a-time hash costs several instructions per character, and names
 * and words of 10 to 30 characters are hashed on every request.  The last
 * bytes are read as one word, overlapping the word before (the length is
 * mixed in first, so texts that share those bytes still differ).  A final
 * avalanche spreads every bit into the low ones, which tables take a slot
 * from: without it, names that differ only in their last digits
 * ("jsvelaapi_u1234") crowd into a few slots.
 */
inline uint64_t hash_bytes(const char *p, size_t n)
{
    uint64_t h = n * kHashMultiplier;
    uint64_t w;
    if (n >= 8) {
        const char *last = p + n - 8;
        for (; p < last; p += 8) {
            std::memcpy(&w, p, 8);
            h = hash_mix(h, w);
        }
        std::memcpy(&w, last, 8);
        h = hash_mix(h, w);
    } else if (n >= 4) {
        uint32_t first4, last4;
        std::memcpy(&first4, p, 4);
        std::memcpy(&last4, p + n - 4, 4);
        h = hash_mix(h, static_cast<uint64_t>(first4) << 32 | last4);
    } else if (n > 0) {
        // One to three bytes: the first, middle and last cover them all.
        auto byte = [p](size_t i) {
            return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
        };
        h = hash_mix(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

namespace detail {
template <class V>
struct FlatSlot {
    uint64_t key = 0;
    V value{};
};
template <>
struct FlatSlot<void> {
    uint64_t key = 0;
};
} // namespace detail

/*
 * K -> V (V = void: a set of K).  At most a quarter full, so a probe ends
 * soon at an empty slot and the run a deletion closes up is short (at half
 * full a request's look-ups and deletions ran a tenth more instructions).  The table is
 * made with its first slots, so no look-up asks whether there is one; making
 * it and growing it throw std::bad_alloc (a failed insert adds nothing).
 */
template <class K, class V = void>
class FlatMap {
    static_assert(std::is_pointer<K>::value || (std::is_integral<K>::value && sizeof(K) <= 8),
                  "keys are pointers or integers");

public:
    using Slot = detail::FlatSlot<V>;

    /* first: the slots made at once, a power of two (tables whose keys sit
     * close together, such as roots on a stack, collide less in a larger one). */
    explicit FlatMap(size_t first = 16) : slots_(first), mask_(first - 1), shift_(shift_for(first))
    {}

    bool contains(K key) const
    {
        uint64_t k = bits(key);
        return k != 0 && slots_[probe(k)].key == k;
    }
    /* key's value, or null. */
    template <class U = V, class = std::enable_if_t<!std::is_void<U>::value>>
    U *find(K key)
    {
        uint64_t k = bits(key);
        if (k == 0)
            return nullptr;
        Slot &s = slots_[probe(k)];
        return s.key == k ? &s.value : nullptr;
    }
    template <class U = V, class = std::enable_if_t<!std::is_void<U>::value>>
    const U *find(K key) const
    {
        return const_cast<FlatMap *>(this)->find(key);
    }
    /* Adds key (a set); false when it was there already, or is 0. */
    template <class U = V, class = std::enable_if_t<std::is_void<U>::value>>
    bool insert(K key)
    {
        Slot *s = claim(bits(key));
        return s != nullptr;
    }
    /* Sets key's value, adding key when it is not there; false when it
     * was there already (its value replaced), or is 0. */
    template <class W, class U = V, class = std::enable_if_t<!std::is_void<U>::value>>
    bool insert_or_assign(K key, W &&value)
    {
        uint64_t k = bits(key);
        if (k == 0)
            return false;
        if (Slot *s = claim(k)) {
            s->value = std::forward<W>(value);
            return true;
        }
        slots_[probe(k)].value = std::forward<W>(value);
        return false;
    }
    /* Removes key; false when it was not there. */
    bool erase(K key)
    {
        uint64_t k = bits(key);
        if (k == 0 || size_ == 0)
            return false;
        size_t i = probe(k);
        if (slots_[i].key != k)
            return false;
        // Mostly the next slot is empty (the table is at most a quarter
        // full): then no later entry can need to move back.
        if (slots_[(i + 1) & mask_].key == 0) {
            slots_[i] = Slot{};
            --size_;
        } else {
            erase_slot(i);
        }
        return true;
    }
    /* Empties the table, keeping its slots. */
    void clear()
    {
        for (Slot &s : slots_)
            s = Slot{};
        size_ = 0;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /* Calls f(key) (a set) or f(key, value) for every entry, in no
     * particular order; f must not add or remove entries. */
    template <class F>
    void for_each(F f) const
    {
        for (const Slot &s : slots_) {
            if (s.key == 0)
                continue;
            if constexpr (std::is_void<V>::value)
                f(key_of(s.key));
            else
                f(key_of(s.key), s.value);
        }
    }

private:
    static uint64_t bits(K key)
    {
        if constexpr (std::is_pointer<K>::value)
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else
            return static_cast<uint64_t>(key);
    }
    static K key_of(uint64_t k)
    {
        if constexpr (std::is_pointer<K>::value)
            return reinterpret_cast<K>(static_cast<uintptr_t>(k));
        else
            return static_cast<K>(k);
    }
    static unsigned shift_for(size_t n)
    {
        unsigned shift = 64;
        for (; n > 1; n >>= 1)
            --shift;
        return shift;
    }
    /* Keys that are aligned addresses or small integers differ in few low
     * bits: the product's top bits, which depend on all of them, pick the slot. */
    size_t home(uint64_t k) const { return static_cast<size_t>((k * kHashMultiplier) >> shift_); }
    /* The slot holding k, or the empty slot where its probe ends (there is
     * always one: the table is never full). */
    size_t probe(uint64_t k) const
    {
        const Slot *slots = slots_.data();
        size_t i = home(k);
        while (slots[i].key != 0 && slots[i].key != k)
            i = (i + 1) & mask_;
        return i;
    }
    /* The new slot of k, its key set; null when k is there already or is 0. */
    Slot *claim(uint64_t k)
    {
        if (k == 0)
            return nullptr;
        if ((size_ + 1) * 4 > mask_ + 1)
            grow();
        Slot &s = slots_[probe(k)];
        if (s.key == k)
            return nullptr;
        s.key = k;
        ++size_;
        return &s;
    }
    [[gnu::noinline]] void grow();
    [[gnu::noinline]] void erase_slot(size_t hole);

    std::vector<Slot> slots_; // key 0: empty; the size is a power of two
    size_t size_ = 0;
    // Kept rather than worked out from slots_ on each probe: the hosts look
    // up a key on nearly every call they serve.
    size_t mask_;    // slots_.size() - 1
    unsigned shift_; // 64 - log2(slots_.size())
};

template <class K>
using FlatSet = FlatMap<K, void>;

/* Twice the slots, every entry placed again; on std::bad_alloc nothing changes. */
template <class K, class V>
void FlatMap<K, V>::grow()
{
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_); // slots_ is the new, empty table
    mask_ = slots_.size() - 1;
    shift_ = shift_for(slots_.size());
    for (Slot &s : old)
        if (s.key != 0)
            slots_[probe(s.key)] = std::move(s);
}

/* Empties the slot at hole and closes the gap: each later entry of the run
 * that its probe would no longer reach past the hole (its home is not
 * between the hole and where it sits) moves back into it, so every probe
 * still ends where it should and no marker is left. */
template <class K, class V>
void FlatMap<K, V>::erase_slot(size_t hole)
{
    const size_t mask = mask_;
    Slot *slots = slots_.data();
    for (size_t j = (hole + 1) & mask; slots[j].key != 0; j = (j + 1) & mask) {
        size_t from_home = (j - home(slots[j].key)) & mask;
        if (from_home >= ((j - hole) & mask)) {
            slots[hole] = std::move(slots[j]);
            hole = j;
        }
    }
    slots[hole] = Slot{};
    --size_;
}

} // namespace vela

#endif
