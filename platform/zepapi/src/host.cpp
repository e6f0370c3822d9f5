/*
 * host.cpp -- the host-wide context: made once, when the library loads, on
 * the thread that loads it (the main thread), with the host's own classes.
 *
 *     zep::Host &h = zep::host();
 *     zep::ObjectRecord *r = h.record(x);     // null unless x is live
 */
#include "host.h"

#include <cstdio>

namespace zep {

Host::Host() : main_thread(std::this_thread::get_id())
{
    sym.empty = symbols.intern("");
    sym.nobox = symbols.intern("nobox");
    sym.free = symbols.intern("free");
    sym.notify = symbols.intern("notify");
    builtins.string = make_string_class(*this);
    builtins.atomarray = make_atomarray_class(*this);
    builtins.dictionary = make_dictionary_class(*this);
    builtins.patcher = make_patcher_class(*this);
    builtins.box = make_box_class(*this);
}

// Made while the library loads, so the loading thread is the main thread.
// Nothing in the library runs before it: the libraries and programs that
// use this one are initialized after it.
Host *const the_host = new Host();

void Host::report(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    console.post(nullptr, fmt, ap);
    va_end(ap);
}

std::vector<short> read_type_list(va_list ap)
{
    // A list that is not ended by 0 cannot be detected; stop at a bound instead of running on.
    constexpr int max_types = 64;
    std::vector<short> types;
    for (int i = 0; i < max_types; ++i) {
        int t = va_arg(ap, int);
        if (t == 0)
            break;
        types.push_back(static_cast<short>(t));
    }
    return types;
}

} // namespace zep
