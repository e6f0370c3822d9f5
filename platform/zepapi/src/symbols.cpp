/*
 * symbols.cpp -- interned symbols: one t_symbol per text, compared by
 * address and never freed; symbol_unique gives texts no symbol has had.
 *
 *     t_symbol *a = gensym("x");             // gensym("x") == a, always
 *     t_symbol *u = symbol_unique();         // "u1", "u2", ... skipping used texts
 */
#include "host.h"

namespace zep {

t_symbol *SymbolTable::add(std::string text)
{
    auto entry = std::make_unique<Entry>();
    entry->text = std::move(text);
    entry->sym.s_name = entry->text.c_str();
    t_symbol *sym = &entry->sym;
    std::string_view key(entry->text);
    table_.emplace(key, std::move(entry));
    return sym;
}

t_symbol *SymbolTable::intern(const char *text)
{
    std::string_view key(text ? text : "");
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = table_.find(key);
    if (it != table_.end())
        return &it->second->sym;
    return add(std::string(key));
}

t_symbol *SymbolTable::unique()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (;;) {
        std::string text = "u" + std::to_string(++unique_counter_);
        if (table_.find(text) == table_.end())
            return add(std::move(text));
    }
}

} // namespace zep

extern "C" {

t_symbol *gensym(const char *s)
{
    try {
        return zep::host().symbols.intern(s);
    } catch (...) {
        return nullptr;
    }
}

t_symbol *symbol_unique(void)
{
    try {
        return zep::host().symbols.unique();
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
