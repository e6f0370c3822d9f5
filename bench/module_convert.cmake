# Benchmarks of the module's value conversion: request text and reply atoms.
if(TARGET velaapi_core AND TARGET zhost AND TARGET benchmark::benchmark)
  add_executable(bench_convert ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cpp)
  target_link_libraries(bench_convert PRIVATE velaapi_core zhost benchmark::benchmark)
endif()
