/*
 * plain.cpp -- an extension written against the plain include form: its
 * entry point posts one console line.
 *
 *     zephost --module plain.so script.js     # stderr: "plain: loaded"
 */
#include "jsapi.h"
#include "jsapi_extras.h"
#include "zepapi.h"

extern "C" __attribute__((visibility("default"))) void ext_main(void *) { post("plain: loaded"); }
