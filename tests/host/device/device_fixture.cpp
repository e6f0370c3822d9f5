/*
 * device_fixture.cpp -- the peers and the scenario of device_fixture.h.
 *
 *     class MyTest : public DeviceTest {};
 *     TEST_F(MyTest, X) { make_device(); Peer& a = peer("a"); request(a, "free", ""); }
 */
#include "device_fixture.h"

// Declared ahead because make_classes registers it before its definition.
void *peer_sendmessage(void *, void *, void *, void *, void *, void *, void *, void *, void *);

namespace {

// ob must stay the first member: the host's object pointer and the t_peer pointer are cast to each
// other. peer and log are borrowed from the fixture.
struct t_peer {
    t_object ob;
    Peer *peer;
    Lines *log;
};

t_class *g_peer_class = nullptr;
t_class *g_owner_class = nullptr;

template <class F>
zep_method as_method(F *fn)
{
    return reinterpret_cast<zep_method>(reinterpret_cast<void (*)()>(fn));
}

void *peer_notify(void *x, void *, void *msg, void *, void *, void *, void *, void *, void *)
{
    Peer *p = static_cast<t_peer *>(x)->peer;
    // Symbols are compared by pointer, as gensym gives one symbol per name.
    if (msg == gensym("free") && p->on_free)
        p->on_free();
    return nullptr;
}

// Runs before SetUp reads the ledger, so classes that outlive a test never count as its leaks.
void make_classes()
{
    if (g_peer_class != nullptr)
        return;
    g_peer_class = class_new("testpeer", nullptr, nullptr, sizeof(t_peer), nullptr, 0);
    class_addmethod(g_peer_class, as_method(peer_sendmessage), "api_sendmessage", ZEP_MSG_CODE, 0);
    class_addmethod(g_peer_class, as_method(peer_notify), "notify", ZEP_MSG_CODE, 0);
    class_register(gensym("nobox"), g_peer_class);
    g_owner_class = class_new("testowner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), g_owner_class);
}

} // namespace

/* "api_sendmessage"(selector, text): records it, then runs the peer's hook. */
void *peer_sendmessage(void *x, void *selector, void *text, void *, void *, void *, void *, void *,
                       void *)
{
    auto *inst = static_cast<t_peer *>(x);
    // Both texts are copied first, so the hook can use them even if it frees the device that sent
    // them.
    std::string sel = static_cast<const char *>(selector);
    std::string txt = static_cast<const char *>(text);
    // Logged before the hook runs, so messages brought by the hook's own requests come after this
    // one.
    inst->log->push_back(inst->peer->name + ": " + sel + " " + txt);
    inst->peer->received++;
    if (inst->peer->on_message)
        inst->peer->on_message(sel, txt);
    return nullptr;
}

void DeviceTest::SetUp()
{
    make_classes();
    zep_console_set_echo(0);
    console_seen_ = zep_console_count();
    objects_at_start_ = zep_ledger_objects();
    allocs_at_start_ = zep_ledger_allocs();
    patcher_ = jpatcher_new();
    ASSERT_NE(patcher_, nullptr);
}

void DeviceTest::TearDown()
{
    for (auto &p : peers_)
        object_free(p->inst);
    for (auto &[path, owner] : owners_)
        object_free(owner);
    object_free(patcher_);
    if (dev_ != nullptr)
        object_free(dev_);
    // The Peer records go only after the instances pointing at them are freed.
    peers_.clear();
    owners_.clear();
    EXPECT_EQ(zep_ledger_objects(), objects_at_start_) << "host objects left behind";
    EXPECT_EQ(zep_ledger_allocs(), allocs_at_start_) << "host allocations left behind";
}

void DeviceTest::make_device(const std::string &json)
{
    std::string err;
    dev_ = zhost::device_new(json.empty() ? zhost::default_model_json : json, "test", err);
    ASSERT_NE(dev_, nullptr) << err;
    zhost::device_attach_patcher(dev_, patcher_);
    zhost::device_set_trace(dev_, [this](const std::string &line) { trace_.push_back(line); });
}

Peer &DeviceTest::peer(const std::string &name, const std::string &boxpath)
{
    // A new path inserts a null entry, filled through this reference; a second peer in "box 1"
    // finds the owner already there.
    t_object *&owner = owners_[boxpath];
    if (owner == nullptr) {
        owner = static_cast<t_object *>(newobject(g_owner_class));
        jbox_set_object(jbox_new(patcher_, boxpath.c_str()), owner);
    }
    // Held by unique_ptr so that growing the vector never moves a Peer: callers keep references
    // and inst->peer keeps its address.
    peers_.push_back(std::make_unique<Peer>());
    Peer &p = *peers_.back();
    p.name = name;
    p.boxpath = boxpath;
    p.owner = owner;
    p.target = gensym((boxpath + " " + name).c_str());
    auto *inst = static_cast<t_peer *>(newobject(g_peer_class));
    inst->peer = &p;
    inst->log = &log_;
    p.inst = &inst->ob;
    object_obex_storeflags(owner, gensym(name.c_str()), inst, 1);
    return p;
}

int DeviceTest::request(Peer &p, const char *name, const std::string &text)
{
    t_atom av[3];
    t_atom rv;
    t_string *s = string_new(text.c_str());
    atom_setsym(&av[0], p.target);
    atom_setsym(&av[1], gensym(name));
    atom_setobj(&av[2], s);
    // Preset so that a call leaving rv untouched yields 999, not a stray integer.
    rv.a_type = ZEP_ATOM_NONE;
    // A hook may free the device during this call, so dev_ is not read afterwards.
    object_method_typed(dev_, gensym("api_handlemessage"), 3, av, &rv);
    object_free(s);
    return atom_gettype(&rv) == ZEP_ATOM_LONG ? static_cast<int>(atom_getlong(&rv)) : 999;
}

Lines DeviceTest::take_log()
{
    // Swapping empties log_ in place; the instances hold its address.
    Lines out;
    out.swap(log_);
    return out;
}

Lines DeviceTest::take_console()
{
    Lines out;
    for (size_t n = zep_console_count(); console_seen_ < n; ++console_seen_)
        out.push_back(zep_console_line(console_seen_));
    return out;
}

void DeviceTest::free_device()
{
    // dev_ is cleared only after the free, because on_free hooks still send requests through it.
    // The null then keeps TearDown from freeing it again.
    object_free(dev_);
    dev_ = nullptr;
}
