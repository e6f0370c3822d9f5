/*
 * test_extension.h -- a small extension for the script object's tests: it
 * records every "jsextension" it receives and installs the script class
 * Probe, whose objects behave as an extension's objects do (a record that
 * roots the script's Patcher value, attaches to the patcher, lets go on the
 * patcher's "free" and is freed by its finalizer).
 *
 *     test_extension_load(*world);            // once per World; sets up once per process
 *     JSContext *now = test_extension_calls().back().getter(nullptr);
 */
#ifndef TESTS_HOST_SCRIPT_TEST_EXTENSION_H
#define TESTS_HOST_SCRIPT_TEST_EXTENSION_H

#include <vector>

#include "jsapi.h"
#include "zepapi.h"
#include "zhost/world.h"

typedef JSContext *(*test_getter)(void *);

/* The six values of one "jsextension", and what the getter said during it. */
struct ExtensionCall {
    void *first;
    JSContext *cx;
    JSObject *global;
    void *fourth;
    void *fifth;
    test_getter getter;
    JSContext *getter_said;
};

/* Loads the extension into world (its entry sets up the class once per process). */
void test_extension_load(zhost::World &world);
/* The extension's entry point; counts its calls. */
void test_extension_main(void *);
int test_extension_entry_calls();
std::vector<ExtensionCall> &test_extension_calls();
/* When set, each "jsextension" also makes a property helper and leaves it to the host. */
void test_extension_make_helpers(bool on);

/* Probe objects made and finalized so far. */
int probes_made();
int probes_finalized();
/* Probe records that still hold a root on their Patcher value. */
int probes_rooted();

#endif
