/*
 * device_core.h -- the device's state, kept apart from its host object so
 * that it outlives a device freed in the middle of a call: the model, the
 * sides of every target, the observer index, delivery and trace.
 *
 *     auto core = std::make_shared<zhost::DeviceCore>(std::move(model));
 *     int result = core->serve(target, gensym("obj_get"), "temperature");
 *
 * Every entry point holds its own reference to the core for its duration
 * and stops as soon as `dead` is set after a delivery returns.
 */
#ifndef ZHOST_DEVICE_CORE_H
#define ZHOST_DEVICE_CORE_H

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model.h"
#include "zhost/device.h"

namespace zhost {

/* What the device knows of one target symbol ("BOXPATH NAME"). */
struct Target {
    std::string boxpath;      /* everything before the last space */
    t_symbol *name = nullptr; /* the rest: the key in the owner's registry */
    uint64_t seq = 0;         /* order of first appearance */
    bool has_path = false;    /* path side */
    Words path;
    /* What path leads to now: set with the path, and walked again by
     * announce_moves after every change of the model's shape. */
    int path_id = 0;
    int obj_id = 0;               /* object side, 0: none */
    int obs_id = 0;               /* observer side, 0: none */
    t_symbol *obs_prop = nullptr; /* observed property, null: none */
    std::string obs_word;         /* obs_prop as one reply word ("" for none), made by observe */
    /* The observers of the same (obs_id, obs_prop), in the order they began
     * observing, linked through their targets so that one leaves in
     * constant time (targets stay where they are in the device's table). */
    Target *obs_prev = nullptr;
    Target *obs_next = nullptr;
    t_symbol *self = nullptr; /* this target's own symbol */
};

/* The observers of one (object id, property): the ends of the chain of their targets. */
struct ObserverChain {
    Target *first = nullptr;
    Target *last = nullptr;
    size_t size = 0;
};

/* Symbols the device sends, interned once per process. */
struct DeviceSymbols {
    t_symbol *api_sendmessage;
    t_symbol *path_orig_id;
    t_symbol *path_curr_id;
    t_symbol *obj_output;
    t_symbol *plugdevice;
    t_symbol *device_class; /* "zepdevice" */
    t_symbol *obs[6];       /* by PropType */
    static const DeviceSymbols &get();
};

class DeviceCore {
public:
    explicit DeviceCore(std::unique_ptr<Model> m);

    std::unique_ptr<Model> model;
    t_object *patcher = nullptr; /* where targets' box paths are looked up */
    TraceSink trace;
    TraceLocator locate; /* the script place a request record names */
    bool dead = false;   /* the host object is gone: send nothing more */
    /* Request texts come and message texts go as Latin-1 (the model and the
     * trace stay UTF-8); false: both are UTF-8. */
    bool latin1 = false;
    const DeviceSymbols &sym;
    /* The last path an outside change found an object at, kept while the
     * model's shape stays the same: outside changes mostly come to one
     * object again and again (a sensor's readings). */
    struct WalkedPath {
        std::string path;
        int id = 0; /* 0: none kept */
        uint64_t shape = 0;
    } walked;

    /* Handles one request; the result for the caller's result atom.  [re-entered by replies] */
    int serve(t_symbol *target, t_symbol *name, const char *text);

    Target &target(t_symbol *s); /* made on first use */
    Target *find_target(t_symbol *s);
    void forget(t_symbol *s); /* "free": drops every side of s */
    /* Points s's observer side at (id, prop), keeping the index in step. */
    void observe(t_symbol *s, int id, t_symbol *prop);

    /*
     * Sends "api_sendmessage" to the instance that target names, found afresh
     * through patcher, box, owner and the owner's registry; an instance that
     * cannot be found is skipped.  False when the device died meanwhile.
     */
    bool send(t_symbol *target, t_symbol *selector, const std::string &text);
    /* The same for a target already at hand (only until a send: nested
     * requests during one may forget it). */
    bool send(const Target &target, t_symbol *selector, const std::string &text);
    /* Targets forgotten so far.  Targets stay where they are until forgotten,
     * so a Target& taken when this gave mark is still good while it gives mark. */
    uint64_t forgets() const { return forgets_; }
    /* Sends to t, taken when forgets() gave mark, when that still holds;
     * else to the target named self, found again. */
    bool send(const Target &t, t_symbol *self, uint64_t mark, t_symbol *selector,
              const std::string &text)
    {
        return mark == forgets_ ? send(t, selector, text) : send(self, selector, text);
    }
    /* Tells every observer of (object id, property) its new value, the
     * notification text of a property of type t.  False: died. */
    bool notify(int id, t_symbol *prop, PropType t, const std::string &text);
    /* The same for property p of object id as it is now; its text is made
     * only when someone observes it, before anything is sent.  False: died. */
    bool notify(int id, const Property &p);
    /* "path_curr_id N" to every path side that now leads elsewhere.  False: died. */
    bool announce_moves();

    /*
     * Words for one text, borrowed for the borrower's scope from buffers the
     * core keeps from call to call, so that splitting a text allocates
     * nothing once the words have grown to size.  Each borrower in progress
     * (a request, a nested request, an outside change) has its own.
     */
    class ScratchWords {
    public:
        /* Inline: every request borrows one. */
        explicit ScratchWords(DeviceCore &core) : words(core.next_words()), core_(core) {}
        /* A level a long text made large is let go, so that one long text
         * does not keep its memory for good. */
        ~ScratchWords()
        {
            --core_.depth_;
            if (words.size() > kKeptWords)
                Words().swap(words);
        }
        ScratchWords(const ScratchWords &) = delete;
        ScratchWords &operator=(const ScratchWords &) = delete;
        Words &words;

    private:
        static constexpr size_t kKeptWords = 64; /* the most words a level keeps */
        DeviceCore &core_;
    };

    /* One console line "device: REQUEST: REASON", and REASON in the request's
     * result record when tracing; gives -1. */
    int fail(t_symbol *request, const std::string &reason);

    void trace_request(t_symbol *target, t_symbol *name, const char *text);
    void trace_result(const t_atom *rv);

private:
    std::unordered_map<t_symbol *, Target> targets_;
    std::map<std::pair<int, t_symbol *>, ObserverChain> observers_;
    uint64_t next_seq_ = 0;
    uint64_t forgets_ = 0;
    uint64_t trace_seq_ = 0; /* the last request record's number */
    /* The requests not yet answered, innermost last: each one's number and
     * why it failed (fail() tells the innermost), for its result record. */
    struct OpenRequest {
        uint64_t seq;
        std::string reason;
    };
    std::vector<OpenRequest> trace_open_;
    /*
     * The words of each ScratchWords in progress, one Words per nesting
     * level.  Held by pointer: a nested borrower adding a level leaves the
     * outer levels' words where they are.
     */
    std::vector<std::unique_ptr<Words>> words_;
    size_t depth_ = 0; /* ScratchWords in progress */
    /* The words of the next level, made on first use; enters the level. */
    Words &next_words()
    {
        if (depth_ == words_.size())
            words_.push_back(std::make_unique<Words>());
        return *words_[depth_++];
    }
    void trace_line(const ojson &j);
    /* Sends text to those of observers that still observe (id, prop).  False: died. */
    bool deliver(const ObserverChain &observers, int id, t_symbol *prop, PropType type,
                 const std::string &text);
    void unchain(Target &t); /* takes t out of its observer chain */
};

/* Request handlers, one per request name (device_requests.cpp).  The
 * target is the request's own, made before the handler runs; it is valid
 * until the handler's first send, after which the handler finds it again
 * by its symbol (target.self) if it needs it. */
using RequestFn = int (*)(DeviceCore &core, Target &target, t_symbol *name, const Words &words);
/* The handler for a request name, or null. */
RequestFn find_request(t_symbol *name);

} // namespace zhost

#endif
