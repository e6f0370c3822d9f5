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

#include <cstdarg>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/* One registered message of a class. */
struct zep_message {
    zep_method fn = nullptr;
    short type = 0;
    std::vector<short> args;            // the type list after the message type
};

/* A class: its routines, instance size and messages. */
struct t_class {
    t_symbol *name = nullptr;
    zep_method newfn = nullptr;         // creation routine (object_new_imp)
    zep_method freefn = nullptr;        // release routine (freeobject / object_free)
    zep_method menufn = nullptr;        // kept, never called
    long size = 0;                      // instance bytes, header included
    std::vector<short> newargs;         // creation argument types
    std::unordered_map<t_symbol *, zep_message> messages;
    bool extension = false;             // made by setup: reached by zep_extensions_send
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

namespace zep {

/* Extra state a host class keeps per instance, destroyed with the object. */
struct Payload {
    virtual ~Payload() = default;
};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

/* An object attached to a server, with the namespace it attached under (or null). */
struct Attachment {
    t_object *client;
    t_symbol *name_space;
};

/* The host's bookkeeping for one live object (its header's o_host). */
struct ObjectRecord {
    std::unique_ptr<void, FreeDeleter> memory;          // the instance itself
    t_class *cls = nullptr;
    bool freeing = false;                               // inside object_free
    std::unique_ptr<t_hashtab> registry;                // made on first use
    std::vector<Attachment> clients;                    // who hears our notifications
    std::vector<t_object *> servers;                    // whom we are attached to
    std::unordered_map<t_symbol *, void *> attributes;
    std::unique_ptr<Payload> payload;                   // host classes' own state
};

/* Host allocations (sysmem blocks and object instances), the ledger and fault injection. */
class Memory {
public:
    /* A zeroed block of `size` bytes, or null (fault injection or no memory). */
    void *allocate(size_t size);
    /* sysmem blocks: allocate and track / release a tracked block. */
    void *new_block(long size);
    bool free_block(void *p);
    void object_made() { ++objects_; }
    void object_gone() { --objects_; }
    long objects() const { return objects_; }
    long blocks();
    void fail_at(long n);
    long attempts();

private:
    std::mutex mutex_;
    std::unordered_set<void *> blocks_;
    long objects_ = 0;
    long attempts_ = 0;
    long fail_at_ = 0;                  // attempt number that fails, 0 = none
};

/* Interned symbols: one per text, never freed. */
class SymbolTable {
public:
    t_symbol *intern(const char *text);
    t_symbol *unique();

private:
    struct Entry {
        std::string text;
        t_symbol sym{};
    };
    t_symbol *add(std::string text);    // text is not in the table yet

    std::mutex mutex_;
    // Keys view the entries' own texts, so a lookup needs no copy of the text.
    std::unordered_map<std::string_view, std::unique_ptr<Entry>> table_;
    unsigned long long unique_counter_ = 0;
};

/* The console: kept lines, echoed to standard error. */
class Console {
public:
    void post(const char *prefix, const char *fmt, va_list ap);
    size_t count();
    const char *line(size_t i);
    void clear();
    void set_echo(bool on);

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;     // a deque keeps each line's text in place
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
    std::unordered_set<t_class *> class_set;
    t_class *latest_setup = nullptr;
    std::unordered_map<t_symbol *, std::unordered_map<t_symbol *, t_class *>> namespaces;

    // live objects, by address
    std::unordered_map<void *, std::unique_ptr<ObjectRecord>> live;
    std::unordered_set<t_hashtab *> hashtabs;

    // dictionaries registered by name
    std::unordered_map<t_symbol *, t_object *> dict_names;
    unsigned long long dict_counter = 0;

    /* The record of a live object, or null. */
    ObjectRecord *record(const void *x);
    bool is_class(const t_class *c) const { return c && class_set.count(const_cast<t_class *>(c)); }
    /* A new class (not registered in any namespace). */
    t_class *make_class(const char *name, zep_method newfn, zep_method freefn, long size,
                        zep_method menufn);
    void register_class(t_symbol *name_space, t_class *c);
    /* A zeroed instance of c with its header and record, or null. */
    t_object *make_object(t_class *c);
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
    /* Posts one console line (printf-style). */
    void report(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

/* The one host of this process. */
Host &host();

/* Builtin class makers, one per family file; each registers its class in "nobox". */
t_class *make_string_class(Host &h);
t_class *make_atomarray_class(Host &h);
t_class *make_dictionary_class(Host &h);
t_class *make_patcher_class(Host &h);
t_class *make_box_class(Host &h);

/* Reads a 0-terminated type list from a va_list (at most a sane number of entries). */
std::vector<short> read_type_list(va_list ap);

} // namespace zep

#endif
