/*
 * registry_test.cpp -- each object's registry (obex) and attachment with
 * "notify", above all the "free" notification while clients change the
 * attachment under it.
 *
 *     ./test_zepapi --gtest_filter='ZepRegistry.*:ZepAttachment.*'
 */
#include "zep_fixture.h"

namespace {

// Stores, replaces and removes values in an object's registry, then attaches clients to a server
// and checks what they hear when it sends a message or is freed. A client's notify handler,
// client_notify, appends to the global heard and then acts on the client's Mode, so a test picks
// awkward behaviour by picking a mode. server_free counts releases in another global.
// ZepAttachment's SetUp resets both and creates the two classes once for the process. The base
// fixture compares the ledger at teardown, so each test has to free the objects it makes.
class ZepRegistry : public ZepTest {};

TEST_F(ZepRegistry, StoreLookupAndRemoveWithoutFreeing)
{
    t_object *owner = jpatcher_new();
    t_string *value = string_new("v");
    t_symbol *key = gensym("#P");
    void *out = &key; // anything but the value: lookup must leave it alone on a miss
    EXPECT_EQ(object_obex_lookup(owner, key, &out), ZEP_ERR_NOTFOUND);
    EXPECT_EQ(out, &key);

    EXPECT_EQ(object_obex_storeflags(owner, key, value, 1), ZEP_ERR_NONE);
    EXPECT_EQ(object_obex_lookup(owner, key, &out), ZEP_ERR_NONE);
    EXPECT_EQ(out, value);
    // Replacing does not free the old value: value stays the test's own and is freed on its last
    // line.
    EXPECT_EQ(object_obex_store(owner, key, owner), ZEP_ERR_NONE); // replaces
    EXPECT_EQ(object_obex_lookup(owner, key, &out), ZEP_ERR_NONE);
    EXPECT_EQ(out, owner);

    t_hashtab *table = object_obex_get(owner);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(object_obex_get(owner), table);
    // Still one entry after two stores under the same key, so the second replaced the first
    // instead of adding to it.
    EXPECT_EQ(hashtab_getsize(table), 1);
    void *direct = nullptr;
    EXPECT_EQ(hashtab_lookup(table, key, &direct), ZEP_ERR_NONE);
    EXPECT_EQ(direct, owner);

    // Counted right before the removal, so that a change in the number of objects can only come
    // from hashtab_chuckkey.
    long objects = zep_ledger_objects();
    EXPECT_EQ(hashtab_chuckkey(table, key), ZEP_ERR_NONE);
    EXPECT_EQ(zep_ledger_objects(), objects) << "removing a key freed something";
    EXPECT_TRUE(object_valid(owner));
    EXPECT_EQ(hashtab_chuckkey(table, key), ZEP_ERR_NOTFOUND);
    EXPECT_EQ(object_obex_lookup(owner, key, &out), ZEP_ERR_NOTFOUND);
    EXPECT_EQ(hashtab_getsize(table), 0);

    // A registry that went with its object is refused, not touched.
    object_free(owner);
    // table is a stale pointer from here on. Removing a key through it must answer
    // ZEP_ERR_INVALID, not the ZEP_ERR_NOTFOUND that a live table without the key gave above.
    EXPECT_EQ(hashtab_chuckkey(table, key), ZEP_ERR_INVALID);
    EXPECT_EQ(hashtab_getsize(table), 0);
    int not_an_object;
    EXPECT_EQ(object_obex_get(&not_an_object), nullptr);
    EXPECT_EQ(object_obex_storeflags(&not_an_object, key, value, 0), ZEP_ERR_INVALID);
    EXPECT_EQ(object_obex_lookup(nullptr, key, &out), ZEP_ERR_INVALID);
    object_free(value);
}

// A client whose notify handler does what its mode says, and logs what it heard.
enum Mode { LISTEN, DETACH_SELF, FREE_SELF, ASK_SERVER, FREE_SERVER, DETACH_NEXT };

// The object header comes first, so one pointer serves both as the client and as the t_object the
// library works with.
struct t_client {
    t_object ob;
    Mode mode;
    // Not a copy: the text must outlive the client's last notification.
    const char *name;
    t_client *next; // for DETACH_NEXT
};

// These are globals because the library calls the handlers with no pointer to the running test.
std::vector<std::string> heard;
t_class *client_class = nullptr;
t_class *server_class = nullptr;
int server_releases = 0;

void *client_notify(t_client *x, t_symbol *ns, t_symbol *msg, void *sender, void *data)
{
    std::string line = std::string(x->name) + " " + msg->s_name + " ns=" + (ns ? ns->s_name : "-");
    // Logged before acting, since FREE_SELF destroys x and the name could not be read afterwards.
    heard.push_back(line);
    switch (x->mode) {
    case LISTEN:
        break;
    case DETACH_SELF:
        // This edits the server's list of clients while the server is still going through it.
        object_detach_byptr(x, sender);
        break;
    case FREE_SELF:
        object_free(x);
        break;
    case ASK_SERVER: {
        void *got = nullptr;
        // During a "free" notification this shows that the server's registry still answers while
        // its clients are being told.
        object_obex_lookup(sender, gensym("k"), &got);
        heard.push_back(std::string("asked ") + (got ? static_cast<const char *>(got) : "null"));
        break;
    }
    case FREE_SERVER:
        // When the message is "free", this is a free inside a free; the inner one must not notify
        // again or run server_free a second time.
        object_free(sender);
        break;
    case DETACH_NEXT:
        // Needs next to be set, which client() does not do. A client detached this way before its
        // turn must not hear the message.
        object_detach_byptr(x->next, sender);
        break;
    }
    return nullptr;
}

void *server_free(t_object *)
{
    ++server_releases;
    return nullptr;
}

class ZepAttachment : public ZepTest {
protected:
    void SetUp() override
    {
        ZepTest::SetUp();
        heard.clear();
        server_releases = 0;
        // The classes are made after the base SetUp has taken its ledger counts and are kept for
        // later tests, so they must not show up in those counts.
        if (!client_class) {
            client_class = class_new("client", nullptr, nullptr, sizeof(t_client), nullptr, 0);
            class_addmethod(client_class, (zep_method)client_notify, "notify", ZEP_MSG_CODE, 0);
            server_class =
                class_new("server", nullptr, (zep_method)server_free, sizeof(t_object), nullptr, 0);
        }
    }
    t_client *client(const char *name, Mode mode)
    {
        t_client *c = static_cast<t_client *>(newobject(client_class));
        c->name = name;
        c->mode = mode;
        return c;
    }
};

TEST_F(ZepAttachment, NotifyReachesAttachedClientsWithTheirNamespace)
{
    void *server = newobject(server_class);
    t_client *a = client("a", LISTEN), *b = client("b", LISTEN);
    EXPECT_EQ(object_attach_byptr(a, server), ZEP_ERR_NONE);
    EXPECT_EQ(object_attach_byptr_register(b, server, gensym("nobox")), ZEP_ERR_NONE);
    // Attaching twice succeeds but adds nothing: the count stays 2 and a hears the message once.
    EXPECT_EQ(object_attach_byptr(a, server), ZEP_ERR_NONE); // once only
    EXPECT_EQ(object_attached_count(server), 2);
    object_notify(server, gensym("changed"), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"a changed ns=-", "b changed ns=nobox"}));

    heard.clear();
    EXPECT_EQ(object_detach_byptr(a, server), ZEP_ERR_NONE);
    EXPECT_EQ(object_detach_byptr(a, server), ZEP_ERR_NOTFOUND);
    object_notify(server, gensym("changed"), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"b changed ns=nobox"}));

    // A freed client is forgotten by its server.
    heard.clear();
    object_free(b);
    EXPECT_EQ(object_attached_count(server), 0);
    object_notify(server, gensym("changed"), nullptr);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(object_attach_byptr(a, nullptr), ZEP_ERR_INVALID);
    object_free(a);
    object_free(server);
}

// Many clients leaving in any order: the rest still hear in the order they
// attached, each once, with its namespace, and a client that comes back is last.
TEST_F(ZepAttachment, ManyClientsKeepTheirOrderWhileOthersLeave)
{
    void *server = newobject(server_class);
    std::vector<std::string> names;
    std::vector<t_client *> clients;
    // All names exist before the first client is made. Clients keep the c_str() pointers, and a
    // push_back that made the vector grow would move the strings and leave those pointers
    // dangling.
    for (int i = 0; i < 100; i++)
        names.push_back("c" + std::to_string(i));
    for (int i = 0; i < 100; i++) {
        clients.push_back(client(names[i].c_str(), LISTEN));
        ASSERT_EQ(object_attach_byptr_register(clients[i], server, i % 2 ? gensym("odd") : nullptr),
                  ZEP_ERR_NONE);
    }
    // Leave: every multiple of 3 detaches, every multiple of 5 (not of 3) is freed.
    std::vector<std::string> expect;
    // Leaving runs from the last client to the first, against the order of attaching. 34 clients
    // detach and 13 are freed, which leaves 53; c0 then comes back, so 54 should hear the message.
    for (int i = 99; i >= 0; i--) {
        if (i % 3 == 0)
            EXPECT_EQ(object_detach_byptr(clients[i], server), ZEP_ERR_NONE);
        else if (i % 5 == 0)
            object_free(clients[i]);
    }
    for (int i = 0; i < 100; i++)
        if (i % 3 != 0 && i % 5 != 0)
            expect.push_back(names[i] + " changed ns=" + (i % 2 ? "odd" : "-"));
    EXPECT_EQ(object_attach_byptr(clients[0], server), ZEP_ERR_NONE); // back, at the end
    expect.push_back("c0 changed ns=-");
    EXPECT_EQ(object_attached_count(server), (long)expect.size());
    object_notify(server, gensym("changed"), nullptr);
    EXPECT_EQ(heard, expect);
    // Exactly the clients not freed above: c15, a multiple of both 3 and 5, was only detached and
    // is freed here, while c5 is already gone.
    for (int i = 0; i < 100; i++)
        if (i % 3 == 0 || i % 5 != 0)
            object_free(clients[i]);
    EXPECT_EQ(object_attached_count(server), 0);
    object_free(server);
}

// What clients do while the server tells them it is going away.
TEST_F(ZepAttachment, FreeNotificationSurvivesClientsChangingTheAttachment)
{
    struct Case {
        const char *what;
        Mode first;
        std::vector<std::string> heard;
    } cases[] = {
        {"first listens", LISTEN, {"first free ns=-", "second free ns=-"}},
        {"first detaches itself", DETACH_SELF, {"first free ns=-", "second free ns=-"}},
        {"first frees itself", FREE_SELF, {"first free ns=-", "second free ns=-"}},
        {"first asks the server",
         ASK_SERVER,
         {"first free ns=-", "asked kept", "second free ns=-"}},
        {"first frees the server again", FREE_SERVER, {"first free ns=-", "second free ns=-"}},
        {"first detaches the second", DETACH_NEXT, {"first free ns=-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        server_releases = 0;
        // Taken anew for each case, so a leak is reported under the mode that caused it.
        long objects = zep_ledger_objects();
        void *server = newobject(server_class);
        object_obex_store(server, gensym("k"), (void *)"kept");
        t_client *first = client("first", c.first);
        t_client *second = client("second", LISTEN);
        first->next = second;
        // first has to attach before second: clients hear in that order, so first acts while
        // second is still waiting for its turn.
        object_attach_byptr(first, server);
        object_attach_byptr(second, server);

        EXPECT_EQ(object_free(server), ZEP_ERR_NONE);
        EXPECT_EQ(heard, c.heard);
        // Exactly one release in every mode, including the one where first frees the server from
        // within its own notification.
        EXPECT_EQ(server_releases, 1);
        EXPECT_FALSE(object_valid(server));
        // In the FREE_SELF case first is already gone, and freeing it again would be a double
        // free.
        if (object_valid(first))
            object_free(first);
        object_free(second);
        EXPECT_EQ(zep_ledger_objects(), objects);
    }
}

} // namespace
