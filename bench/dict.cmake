# Dictionaries at 1 000 to 100 000 keys: Dict.parse, Dict.stringify and a
# notification of a dict property through the module.
if(TARGET zhost AND TARGET velaapi_core AND TARGET benchmark::benchmark)
  add_executable(bench_dict ${CMAKE_CURRENT_LIST_DIR}/dict_bench.cpp)
  target_link_libraries(bench_dict PRIVATE velaapi_core zhost benchmark::benchmark benchmark::benchmark_main)
endif()
