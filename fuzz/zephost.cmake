# Fuzz targets of zephost's own code: its command line, the REPL's decision
# that an entry is complete, and the JUnit and trace writers.
if(TARGET zephost_core)
  vela_add_fuzzer(fuzz_cli ${CMAKE_CURRENT_LIST_DIR}/cli_fuzz.cpp zephost_core)
  vela_add_fuzzer(fuzz_repl ${CMAKE_CURRENT_LIST_DIR}/repl_fuzz.cpp zephost_core)
  vela_add_fuzzer(fuzz_trace ${CMAKE_CURRENT_LIST_DIR}/trace_fuzz.cpp zephost_core)
  # The JUnit XML is read back with expat, which refuses anything not well-formed.
  find_package(EXPAT REQUIRED)
  vela_add_fuzzer(fuzz_junit ${CMAKE_CURRENT_LIST_DIR}/junit_fuzz.cpp zephost_core EXPAT::EXPAT)
endif()
