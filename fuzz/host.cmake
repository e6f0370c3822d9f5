# Fuzz targets of the host: the check of the application's syntax, the
# dictionaries' JSON reading and writing at large sizes, and scripts driving
# the default model through host.* and VelaAPI objects.
if(TARGET zhost)
  vela_add_fuzzer(fuzz_language_check ${CMAKE_CURRENT_LIST_DIR}/language_check_fuzz.cpp zhost)
  # The check is the host's own; its declaration is in the host's private header.
  target_include_directories(fuzz_language_check PRIVATE ${CMAKE_SOURCE_DIR}/host/script/src)
  vela_add_fuzzer(fuzz_dict_json ${CMAKE_CURRENT_LIST_DIR}/dict_json_fuzz.cpp zepapi)
endif()
if(TARGET velaapi_core AND TARGET zhost)
  vela_add_fuzzer(fuzz_host_script ${CMAKE_CURRENT_LIST_DIR}/host_script_fuzz.cpp velaapi_core zhost)
endif()
