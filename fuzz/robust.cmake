# Random request texts and replies through a real VelaAPI object in a script.
if(TARGET velaapi_core AND TARGET zhost)
  vela_add_fuzzer(fuzz_module_script ${CMAKE_CURRENT_LIST_DIR}/module_script_fuzz.cpp velaapi_core zhost)
endif()
# Arbitrary bytes as a model file.
if(TARGET zhost)
  vela_add_fuzzer(fuzz_model_load ${CMAKE_CURRENT_LIST_DIR}/model_load_fuzz.cpp zhost)
endif()
