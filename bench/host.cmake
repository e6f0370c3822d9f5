# Benchmarks of the host objects: one device round trip (request in, reply out).
if(TARGET zhost AND TARGET benchmark::benchmark)
  add_executable(bench_device ${CMAKE_CURRENT_LIST_DIR}/device_roundtrip.cpp)
  target_link_libraries(bench_device PRIVATE zhost benchmark::benchmark)
endif()
