/*
 * leaky_module.cpp -- a module for zephost's --check-leaks case: its entry
 * point takes one host allocation and never gives it back.
 *
 *     zephost --check-leaks --module leaky_module.so script.js
 *     // standard error: "zephost: leak: ... 1 host allocations ..."
 */
#include "zepapi.h"

extern "C" __attribute__((visibility("default"))) void ext_main(void *) { sysmem_newptr(16); }
