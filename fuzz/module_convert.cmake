# Fuzz targets of the module's reply text parsing: the escaped copy, the
# "obj_output" target split, quoted dictionaries and the atom reader.
if(TARGET velaapi_core AND TARGET zhost)
  vela_add_fuzzer(fuzz_escape_separators ${CMAKE_CURRENT_LIST_DIR}/escape_fuzz.cpp velaapi_core zhost)
  vela_add_fuzzer(fuzz_split_target ${CMAKE_CURRENT_LIST_DIR}/split_target_fuzz.cpp velaapi_core zhost)
  vela_add_fuzzer(fuzz_parse_dict ${CMAKE_CURRENT_LIST_DIR}/parse_dict_fuzz.cpp velaapi_core zhost)
  vela_add_fuzzer(fuzz_parse_atoms ${CMAKE_CURRENT_LIST_DIR}/parse_atoms_fuzz.cpp velaapi_core zhost)
endif()
