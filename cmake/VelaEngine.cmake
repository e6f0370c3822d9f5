# The engine the world runs on (VELA_ENGINE):
#   mozjs102  the 1.8.5 API served by our layer over SpiderMonkey 102 (libjs185)
#   js185     SpiderMonkey 1.8.5 itself, installed under VELA_JS185_PREFIX
#             (include/js/jsapi.h, lib/libmozjs185.so or mozjs185.dll)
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

set(VELA_JS185_PREFIX "" CACHE PATH "Where SpiderMonkey 1.8.5 is installed (include/js, lib)")
if(NOT VELA_JS185_PREFIX)
  message(FATAL_ERROR "VELA_ENGINE=js185 needs VELA_JS185_PREFIX, an installed SpiderMonkey 1.8.5")
endif()
find_path(VELA_JS185_INCLUDE_DIR jsapi.h PATHS ${VELA_JS185_PREFIX}/include/js NO_DEFAULT_PATH)
find_library(VELA_JS185_LIBRARY NAMES mozjs185 mozjs185-1.0 PATHS ${VELA_JS185_PREFIX}/lib
             NO_DEFAULT_PATH)
if(NOT VELA_JS185_INCLUDE_DIR OR NOT VELA_JS185_LIBRARY)
  message(FATAL_ERROR "no SpiderMonkey 1.8.5 under VELA_JS185_PREFIX=${VELA_JS185_PREFIX} "
                      "(looked for include/js/jsapi.h and lib/libmozjs185)")
endif()
# The application's engine is thread-safe: the module brackets its work in
# requests, and JS_GetClass takes the context only in such a build.
file(STRINGS ${VELA_JS185_INCLUDE_DIR}/js-config.h vela_js185_threadsafe REGEX "define JS_THREADSAFE")
if(NOT vela_js185_threadsafe)
  message(FATAL_ERROR "the SpiderMonkey 1.8.5 under ${VELA_JS185_PREFIX} is not thread-safe "
                      "(js-config.h lacks JS_THREADSAFE); build it with --enable-threadsafe")
endif()
message(STATUS "Engine: SpiderMonkey 1.8.5 from ${VELA_JS185_PREFIX}")

add_library(vela_js185_engine SHARED IMPORTED)
set_target_properties(vela_js185_engine PROPERTIES IMPORTED_LOCATION ${VELA_JS185_LIBRARY})
if(WIN32)
  set_target_properties(vela_js185_engine PROPERTIES IMPORTED_IMPLIB ${VELA_JS185_LIBRARY})
  target_compile_definitions(vela_js185_engine INTERFACE XP_WIN JS_THREADSAFE)
else()
  target_compile_definitions(vela_js185_engine INTERFACE XP_UNIX JS_THREADSAFE)
endif()
# The engine's headers are its own: their warnings are not ours.  Its jsval
# carries an alignment attribute that a std::vector<jsval> drops, harmlessly.
target_include_directories(vela_js185_engine SYSTEM INTERFACE ${VELA_JS185_INCLUDE_DIR})
target_compile_options(vela_js185_engine INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-ignored-attributes>)
get_filename_component(vela_js185_libdir ${VELA_JS185_LIBRARY} DIRECTORY)
list(APPEND CMAKE_BUILD_RPATH ${vela_js185_libdir})

target_link_libraries(vela_jsapi INTERFACE vela_js185_engine)
target_link_libraries(vela_jsapi_extras INTERFACE js185_extras)
# Hosts that behave otherwise on the real engine (no language check) ask this.
target_compile_definitions(vela_jsapi_extras INTERFACE VELA_ENGINE_JS185)
