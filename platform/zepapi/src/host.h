/*
 * host.h -- the host-wide context behind libzepapi (internal).
 *
 * Every family of the C API keeps its state in one Host, reached with
 * zep::host().  The C functions are thin wrappers over it.
 *
 *     zep::Host &h = zep::host();
 *     t_symbol *s = h.symbols.intern("free");
 *
 * Threads: memory, symbols and the console may be used from any thread;
 * classes, objects, registries, attachment, patchers and dictionaries
 * belong to the main thread, as the host's objects do.
 */
#ifndef ZEPAPI_SRC_HOST_H
#define ZEPAPI_SRC_HOST_H

#include "zepapi.h"
#include "block_pool.h"
#include "client_list.h"
#include "flat_map.h"
#include "spin_lock.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

/* One registered message of a class. */
struct zep_message {
    zep_method fn = nullptr;
    short type = 0;
    std::vector<short> args; // the type list after the message type
};

/* A class: its routines, instance size and messages. */
struct t_class {
    t_symbol *name = nullptr;
    zep_method newfn = nullptr;  // creation routine (object_new_imp)
    zep_method freefn = nullptr; // release routine (freeobject / object_free)
    zep_method menufn = nullptr; // kept, never called
    long size = 0;               // instance bytes, header included
    std::vector<short> newargs;  // creation argument types
    // The module sends the same few messages to the same classes on every
    // request: a flat table finds one with a hash and a probe.
    vela::FlatMap<t_symbol *, zep_message> messages;
    bool extension = false; // made by setup: reached by zep_extensions_send
};

/* An object's registry (obex): keys refer to values and own nothing. */
struct t_hashtab {
    struct entry {
        void *value;
        long flags;
    };
    t_object *owner = nullptr;
    std::unordered_map<t_symbol *, entry> entries;
};

// The namespace is the library's own: kept out of its exported symbols, so
// calls between its files are direct rather than through the dynamic
// linker's tables (the C API in zepapi.h stays exported).
#pragma GCC visibility push(hidden)

namespace zep {

/* A set of pointers (live objects, classes, registries, sysmem blocks). */
using PointerSet = vela::FlatSet<const void *>;

/*
 * Extra state a host class keeps per instance, destroyed with the object.
 * It lives in the instance itself, after the header (see payload_offset),
 * so making one of the host's own objects is one allocation, not two.
 */
struct Payload {
    virtual ~Payload() = default;
};

/* Ends a payload's life; its bytes belong to the instance and go with it. */
struct DestroyInPlace {
    void operator()(Payload *p) const { p->~Payload(); }
};

/* n rounded up to a multiple of any type's alignment. */
constexpr size_t aligned_size(size_t n)
{
    return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
           alignof(std::max_align_t);
}

/* Where a payload starts in its instance: just past the header. */
constexpr size_t payload_offset = aligned_size(sizeof(t_object));

/* The instance size of a host class whose objects carry a P. */
template <class P>
constexpr long instance_size()
{
    static_assert(alignof(P) <= alignof(std::max_align_t), "payload alignment");
    return static_cast<long>(payload_offset + sizeof(P));
}

/* What links an object to others: made on first attachment, registry or attribute. */
struct ObjectLinks {
    std::unique_ptr<t_hashtab> registry; // made on first use
    ClientList clients;                  // who hears our notifications
    std::vector<t_object *> servers;     // whom we are attached to
    std::unordered_map<t_symbol *, void *> attributes;

    // Out of line (objects.cpp), so freeing an object that has no links
    // carries none of this teardown's code and registers.
    [[gnu::noinline]] ~ObjectLinks();
};

/*
 * The host's bookkeeping for one live object (its header's o_host).  Most
 * objects (a request's string, a reply's atom array) are never attached nor
 * registered, so the containers for that live apart and are made on first
 * use: making and freeing such an object then builds and destroys none.
 *
 * The record and the instance share one block, the record first and the
 * instance record_space bytes on (see Host::new_record), so an object is
 * one allocation and its record is found from its address without a map.
 */
struct ObjectRecord {
    t_class *cls = nullptr;
    bool freeing = false;                             // inside object_free
    std::unique_ptr<ObjectLinks> links;               // null until first needed
    std::unique_ptr<Payload, DestroyInPlace> payload; // host classes' own state

    inline t_object *object();

    /* The links, made now if need be (throws std::bad_alloc). */
    ObjectLinks &linked()
    {
        if (!links)
            links = std::make_unique<ObjectLinks>();
        return *links;
    }
};

/* The bytes before an instance that its record takes, alignment kept. */
constexpr size_t record_space = aligned_size(sizeof(ObjectRecord));

t_object *ObjectRecord::object()
{
    return reinterpret_cast<t_object *>(reinterpret_cast<char *>(this) + record_space);
}

/* Host allocations (sysmem blocks and object instances), the ledger and fault injection. */
class Memory {
public:
    /*
     * Object instances (main thread): a block of `size` bytes, or null (fault
     * injection or no memory).  Its contents are unspecified: the caller
     * zeroes what it does not construct, so no byte is written twice.
     */
    void *allocate(size_t size);
    /* Gives back a block from allocate(size). */
    void release(void *p, size_t size);
    /* sysmem blocks (any thread): allocate and track / release a tracked block. */
    void *new_block(long size);
    bool free_block(void *p);
    void object_made() { ++objects_; }
    void object_gone() { --objects_; }
    long objects() const { return objects_; }
    long blocks();
    void fail_at(long n);
    long attempts();

private:
    bool attempt_fails(); // counts an allocation; true when it is the one to fail

    SpinLock lock_;        // guards blocks_ and block_pool_
    PointerSet blocks_;    // live sysmem blocks (what their callers hold)
    BlockPool block_pool_; // sysmem blocks given back, for reuse
    // Objects are made and freed on the main thread only, so these take no lock.
    BlockPool object_pool_; // object blocks given back, for reuse
    long objects_ = 0;
    // Atomic, so counting an allocation takes no lock.
    std::atomic<long> attempts_{0};
    std::atomic<long> fail_at_{0}; // attempt number that fails, 0 = none
};

/* Interned symbols: one per text, never freed. */
class SymbolTable {
public:
    t_symbol *intern(std::string_view text);
    t_symbol *intern(const char *text) { return intern(std::string_view(text ? text : "")); }
    t_symbol *unique();          // null when the fault switch says so
    void fail_unique_at(long n); // the n-th unique() from now gives null; 0: none

private:
    struct Entry {
        std::string text;
        t_symbol sym{};
    };
    /*
     * One flat table (open addressing, linear probing), each slot with its
     * text's hash: a lookup hashes the text once, eight bytes at a time,
     * and compares texts only where the hashes agree.  A node-based map
     * with std::hash cost several times as much per gensym, and the module
     * interns a name on every request.
     */
    struct Slot {
        uint64_t hash = 0;
        std::unique_ptr<Entry> entry; // null = empty
    };
    size_t find(std::string_view text, uint64_t hash) const; // its slot, or the empty one
    t_symbol *add(std::string text, uint64_t hash);          // text is not in the table yet
    void grow();

    SpinLock lock_;           // guards everything below
    std::vector<Slot> slots_; // the size is a power of two (or 0)
    size_t size_ = 0;
    unsigned long long unique_counter_ = 0;
    long unique_fail_countdown_ = 0; // unique() calls left before the failing one; 0 = none
};

/* The console: kept lines, echoed to standard error. */
class Console {
public:
    void post(const char *prefix, const char *fmt, va_list ap);
    size_t count();
    const char *line(size_t i);
    void clear();
    void set_echo(bool on);
    void set_prefix(zep_console_prefix fn, void *data);

private:
    std::mutex mutex_;
    std::atomic<zep_console_prefix> prefix_{nullptr};
    std::atomic<void *> prefix_data_{nullptr};
    std::deque<std::string> lines_; // a deque keeps each line's text in place
    bool echo_ = true;
};

/* The host's own classes, made when the host starts. */
struct BuiltinClasses {
    t_class *string = nullptr;
    t_class *atomarray = nullptr;
    t_class *dictionary = nullptr;
    t_class *patcher = nullptr;
    t_class *box = nullptr;
};

/* Symbols the host uses itself. */
struct CommonSymbols {
    t_symbol *empty, *nobox, *free, *notify;
};

class Host {
public:
    Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    Memory memory;
    SymbolTable symbols;
    Console console;
    CommonSymbols sym{};
    BuiltinClasses builtins;
    std::thread::id main_thread;

    // classes
    std::vector<std::unique_ptr<t_class>> classes;
    PointerSet class_set;
    t_class *latest_setup = nullptr;
    std::unordered_map<t_symbol *, std::unordered_map<t_symbol *, t_class *>> namespaces;

    // Live objects (their instances' addresses).
    PointerSet live;
    PointerSet hashtabs;

    // dictionaries registered by name
    std::unordered_map<t_symbol *, t_object *> dict_names;
    unsigned long long dict_counter = 0;

    /* The record of a live object, or null. */
    ObjectRecord *record(const void *x) const
    {
        return live.contains(x) ? live_record(x) : nullptr;
    }
    /* The record of an x known to be live (the object a release routine is given). */
    static ObjectRecord *live_record(const void *x)
    {
        const char *instance = static_cast<const char *>(x);
        return reinterpret_cast<ObjectRecord *>(const_cast<char *>(instance - record_space));
    }
    bool is_class(const t_class *c) const { return class_set.contains(c); }
    /* A new class (not registered in any namespace). */
    t_class *make_class(const char *name, zep_method newfn, zep_method freefn, long size,
                        zep_method menufn);
    void register_class(t_symbol *name_space, t_class *c);
    /* A class of the host's own (string, atomarray, ...), registered in "nobox". */
    t_class *make_builtin_class(const char *name, zep_method newfn, zep_method freefn, long size);
    /* A zeroed instance of c with its header and record, or null. */
    t_object *make_object(t_class *c)
    {
        ObjectRecord *r = make_record(c);
        return r ? r->object() : nullptr;
    }
    /*
     * The same for one of the host's own classes (builtins: made with the
     * host and never unmade, so not looked up in class_set), with a P made in
     * place after the header (c's instances must be instance_size<P>() long);
     * *state is set to it.  Null when it cannot be made.
     */
    template <class P>
    t_object *make_object_with(t_class *c, P **state = nullptr)
    {
        if (!c || c->size < instance_size<P>())
            return nullptr;
        ObjectRecord *r = new_record(c, instance_size<P>());
        if (!r)
            return nullptr;
        t_object *x = r->object();
        try {
            // Default-initialized, not P(): that would zero the bytes first,
            // and every payload's members have their initializers.
            P *p = new (reinterpret_cast<char *>(x) + payload_offset) P;
            r->payload.reset(p);
            if (state)
                *state = p;
        } catch (...) {
            free_object(x);
            return nullptr;
        }
        return x;
    }
    t_zep_err free_object(void *x);
    /* The payload of x when x is a live object of class c. */
    template <class P>
    P *payload(const void *x, const t_class *c)
    {
        ObjectRecord *r = record(x);
        if (!r || r->cls != c)
            return nullptr;
        return static_cast<P *>(r->payload.get());
    }
    /* The record of a new zeroed instance of c, or null. */
    ObjectRecord *make_record(t_class *c)
    {
        return is_class(c) ? new_record(c, payload_offset) : nullptr;
    }
    /*
     * The same for a c known to be a class, its header set and the rest of
     * the instance zeroed but for the bytes from payload_offset to `made`: a
     * payload the caller makes there next (payload_offset: none).
     */
    ObjectRecord *new_record(t_class *c, size_t made);
    /* Ends a record and gives back its block (the instance with it). */
    void destroy_record(ObjectRecord *r);
    /* Posts one console line (printf-style). */
    void report(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

/*
 * The one host of this process, made while the library loads, on the
 * thread that loads it (the main thread); see host.cpp.  A plain pointer
 * rather than a function's static: nearly every call of the C API starts
 * here, and a static's guard is checked again on every call.  Never
 * destroyed: other libraries' exit-time teardown (an engine runtime running
 * finalizers, say) may still free objects after this library's own statics
 * would have gone; what is live then stays reachable through it.
 */
extern Host *const the_host;

inline Host &host() { return *the_host; }

/* c's message s, or null when c has none by that name.  The entry may move
 * when the class gets another message: read what the call needs first. */
inline zep_message *find_message(t_class *c, t_symbol *s) { return c->messages.find(s); }

/* The symbol of text (gensym's, for a text whose length is known), or null when out of memory. */
t_symbol *symbol_of(std::string_view text) noexcept;

/* Builtin class makers, one per family file; each registers its class in "nobox". */
t_class *make_string_class(Host &h);
t_class *make_atomarray_class(Host &h);
t_class *make_dictionary_class(Host &h);
t_class *make_patcher_class(Host &h);
t_class *make_box_class(Host &h);

/* charset_isspace's test, inline for the atom reader's loops: space, tab, LF, VT, FF, CR. */
constexpr bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* Reads a 0-terminated type list from a va_list (at most a sane number of entries). */
std::vector<short> read_type_list(va_list ap);
/* Sets c's creation argument types: first, then the 0-terminated rest from
 * ap (none when first is 0, and ap is not read).  Throws std::bad_alloc. */
void read_creation_args(t_class *c, short first, va_list ap);

} // namespace zep

#pragma GCC visibility pop

#endif
