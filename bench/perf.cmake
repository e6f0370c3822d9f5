# End-to-end benchmarks of the module over the real device, against the
# floor and the other anchors in the same rounds (tools/bench builds and runs them).
if(VELA_BENCH AND TARGET velaapi_core AND TARGET zhost)
  # SpiderMonkey alone, built against the engine's own headers, apart from
  # every unit that includes the engine layer's.
  add_library(bench_plain_anchor OBJECT ${CMAKE_CURRENT_LIST_DIR}/plain_anchor.cpp)
  target_link_libraries(bench_plain_anchor PRIVATE PkgConfig::MOZJS)
  add_executable(bench_e2e ${CMAKE_CURRENT_LIST_DIR}/e2e_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/floor_bench.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/rounds.cpp $<TARGET_OBJECTS:bench_plain_anchor>)
  # The engine's library only: its include folders would hide the layer's headers.
  find_package(Threads REQUIRED)
  target_link_libraries(bench_e2e PRIVATE velaapi_core zhost ${MOZJS_LINK_LIBRARIES} Threads::Threads)
endif()
