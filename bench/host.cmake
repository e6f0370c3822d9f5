# Benchmarks of the host objects: one device round trip (request in, reply out), model loading.
if(TARGET zhost AND TARGET benchmark::benchmark)
  add_executable(bench_device ${CMAKE_CURRENT_LIST_DIR}/device_roundtrip.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/model_load_bench.cpp)
  target_link_libraries(bench_device PRIVATE zhost benchmark::benchmark)
endif()
