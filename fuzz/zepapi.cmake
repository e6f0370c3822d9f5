# The host's atom reader, fed arbitrary bytes.
vela_add_fuzzer(readatom_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/readatom_fuzz.cpp zepapi)
