# End-to-end benchmarks of the module over the real device, against the
# floor measured in the same run (tools/bench builds and runs them).
if(TARGET velaapi_core AND TARGET zhost AND TARGET benchmark::benchmark)
  add_executable(bench_e2e ${CMAKE_CURRENT_LIST_DIR}/e2e_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/floor_bench.cpp)
  target_link_libraries(bench_e2e PRIVATE velaapi_core zhost benchmark::benchmark)
endif()
