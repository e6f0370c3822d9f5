# The engine the world runs on (VELA_ENGINE):
#   mozjs102  the 1.8.5 API served by our layer over SpiderMonkey 102 (libjs185)
#   js185     SpiderMonkey 1.8.5 itself: installed under VELA_JS185_PREFIX, or
#             built from VELA_JS185_SOURCE (cmake/VelaJs185.cmake)
#
# Two targets say what each part of the world takes from the engine:
#   vela_jsapi         the 1.8.5 API alone: what the module links
#   vela_jsapi_extras  that API and jsapi_extras.h's extras: what hosts link
set(VELA_ENGINE mozjs102 CACHE STRING "The engine the world runs on: mozjs102 or js185")
set_property(CACHE VELA_ENGINE PROPERTY STRINGS mozjs102 js185)
if(NOT VELA_ENGINE MATCHES "^(mozjs102|js185)$")
  message(FATAL_ERROR "VELA_ENGINE is mozjs102 or js185, not '${VELA_ENGINE}'")
endif()

add_library(vela_jsapi INTERFACE)
add_library(vela_jsapi_extras INTERFACE)

if(VELA_ENGINE STREQUAL "mozjs102")
  pkg_check_modules(MOZJS REQUIRED IMPORTED_TARGET mozjs-102)
  target_link_libraries(vela_jsapi INTERFACE js185)
  target_link_libraries(vela_jsapi_extras INTERFACE js185)
  return()
endif()

# cmake/VelaJs185.cmake has found (or built, from VELA_JS185_SOURCE) the
# engine and made its target mozjs185.
if(NOT VELA_JS185_FOUND)
  message(FATAL_ERROR "VELA_ENGINE=js185 needs SpiderMonkey 1.8.5: set VELA_JS185_PREFIX to an "
                      "installed one, or VELA_JS185_SOURCE to its source release to build it")
endif()
message(STATUS "Engine: SpiderMonkey 1.8.5 itself, from ${VELA_JS185_PREFIX}")
# The engine's headers are its own: their warnings are not ours.  Its jsval
# carries an alignment attribute that a std::vector<jsval> drops, harmlessly.
add_library(vela_js185_engine INTERFACE)
target_link_libraries(vela_js185_engine INTERFACE mozjs185)
target_include_directories(vela_js185_engine SYSTEM INTERFACE ${VELA_JS185_PREFIX}/include/js)
target_compile_options(vela_js185_engine INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-ignored-attributes>)
if(VELA_SANITIZE)
  # Its INT_TO_JSID shifts a negative int left, which C++17 leaves undefined.
  target_compile_options(vela_js185_engine INTERFACE -fno-sanitize=shift)
endif()

target_link_libraries(vela_jsapi INTERFACE vela_js185_engine)
target_link_libraries(vela_jsapi_extras INTERFACE js185_extras)
# Hosts that behave otherwise on the real engine (no language check) ask this.
target_compile_definitions(vela_jsapi_extras INTERFACE VELA_ENGINE_JS185)
