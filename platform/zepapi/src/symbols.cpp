/*
 * symbols.cpp -- interned symbols: one t_symbol per text, compared by
 * address and never freed; symbol_unique gives texts no symbol has had.
 *
 *     t_symbol *a = gensym("x");             // gensym("x") == a, always
 *     t_symbol *u = symbol_unique();         // "u1", "u2", ... skipping used texts
 *     zep_fail_unique_at(1);                 // the next symbol_unique() gives null
 */
#include "host.h"

#include <cstring>

namespace zep {

size_t SymbolTable::find(std::string_view text, uint64_t hash) const
{
    size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(hash) & mask;
    for (;;) {
        const Slot &s = slots_[i];
        if (!s.entry || (s.hash == hash && s.entry->text == text))
            return i;
        i = (i + 1) & mask;
    }
}

void SymbolTable::grow()
{
    std::vector<Slot> old(slots_.empty() ? 256 : slots_.size() * 2);
    old.swap(slots_); // slots_ is the new, empty table
    for (Slot &s : old)
        if (s.entry) {
            Slot &to = slots_[find(s.entry->text, s.hash)];
            to.hash = s.hash;
            to.entry = std::move(s.entry);
        }
}

t_symbol *SymbolTable::add(std::string text, uint64_t hash)
{
    auto entry = std::make_unique<Entry>();
    entry->text = std::move(text);
    entry->sym.s_name = entry->text.c_str();
    // At most half full, so a probe ends soon at an empty slot.  Growing
    // first keeps the table as it was when it cannot grow.
    if ((size_ + 1) * 2 > slots_.size())
        grow();
    Slot &slot = slots_[find(entry->text, hash)];
    slot.hash = hash;
    slot.entry = std::move(entry);
    ++size_;
    return &slot.entry->sym;
}

t_symbol *SymbolTable::intern(std::string_view key)
{
    uint64_t hash = vela::hash_bytes(key.data(), key.size());
    std::lock_guard<SpinLock> lock(lock_);
    if (!slots_.empty()) {
        const Slot &s = slots_[find(key, hash)];
        if (s.entry)
            return &s.entry->sym;
    }
    return add(std::string(key), hash);
}

t_symbol *SymbolTable::unique()
{
    std::lock_guard<SpinLock> lock(lock_);
    if (unique_fail_countdown_ > 0 && --unique_fail_countdown_ == 0)
        return nullptr;
    for (;;) {
        std::string text = "u" + std::to_string(++unique_counter_);
        uint64_t hash = vela::hash_bytes(text.data(), text.size());
        if (slots_.empty() || !slots_[find(text, hash)].entry)
            return add(std::move(text), hash);
    }
}

void SymbolTable::fail_unique_at(long n)
{
    std::lock_guard<SpinLock> lock(lock_);
    unique_fail_countdown_ = n > 0 ? n : 0;
}

t_symbol *symbol_of(std::string_view text) noexcept
{
    try {
        return host().symbols.intern(text);
    } catch (...) {
        return nullptr;
    }
}

} // namespace zep

extern "C" {

t_symbol *gensym(const char *s) { return zep::symbol_of(s ? s : ""); }

t_symbol *symbol_unique(void)
{
    try {
        return zep::host().symbols.unique();
    } catch (...) {
        return nullptr;
    }
}

void zep_fail_unique_at(long n) { zep::host().symbols.fail_unique_at(n); }

} // extern "C"
