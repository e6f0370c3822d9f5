# SpiderMonkey 1.8.5 itself, the application's engine, beside the layer that
# serves its API over SpiderMonkey 102.  Optional: without either variable
# below nothing here is built or required.
#
#   VELA_JS185_SOURCE   the engine's source release (js185-1.0.0.tar.gz, or
#                       .tar.xz; a relative path is taken from the
#                       repository's top); when the cache names none, the
#                       environment variable of the same name (not in a cross
#                       build for Windows, see below).  When it is set and
#                       VELA_JS185_PREFIX is not, configuring builds the
#                       engine with tools/build-js185 into
#                       VELA_JS185_BUILD_DIR (once: a later configure with the
#                       same tarball and patches does nothing) and takes its
#                       install as the prefix.
#   VELA_JS185_PREFIX   an installed thread-safe 1.8.5: include/js/jsapi.h,
#                       lib/libmozjs185.so, and include/js/js-config.h
#                       defining JS_THREADSAFE.
#   VELA_JS185_BUILD_DIR  where the engine is built: by default the
#                       environment's VELA_JS185_BUILD_DIR, else <build>/js185.
#                       Build trees that name one folder share one engine
#                       build (CI sets the environment's to build/js185).
#
# Afterwards, when an engine is found:
#   VELA_JS185_FOUND    TRUE
#   VELA_JS185_PREFIX   the prefix in use (the cache entry stays as given)
#   VELA_JS185_LIBRARY  the prefix's lib/libmozjs185.so
#   mozjs185            an imported target: the library, its headers
#                       (include/js), and XP_UNIX and JS_THREADSAFE,
#                       which a consumer of the headers must define.
# A cross build for Windows (WIN32) builds the Windows engine
# (tools/build-js185 --windows, by default into <build>/js185-windows) only
# when VELA_JS185_SOURCE is given to CMake itself, so that the environment's
# does not add an engine build to every Windows module build; it checks for
# bin/mozjs185.dll and lib/libmozjs185.dll.a instead; its target links that
# import library and defines XP_WIN only (that engine is not thread-safe, and
# carries a test-only patch giving JS_GetClass its context argument).

set(VELA_JS185_SOURCE "" CACHE FILEPATH
    "SpiderMonkey 1.8.5's source release (js185-1.0.0.tar.gz or .tar.xz), built into VELA_JS185_BUILD_DIR")
# The environment's, for this configure only, when the cache names none.
if(NOT VELA_JS185_SOURCE AND NOT "$ENV{VELA_JS185_SOURCE}" STREQUAL "" AND NOT WIN32)
  set(VELA_JS185_SOURCE "$ENV{VELA_JS185_SOURCE}")
endif()
if(VELA_JS185_SOURCE)
  get_filename_component(VELA_JS185_SOURCE "${VELA_JS185_SOURCE}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
endif()
set(VELA_JS185_PREFIX "" CACHE PATH
    "An installed thread-safe SpiderMonkey 1.8.5 (include/js, lib/libmozjs185.so)")
if(WIN32)
  set(vela_js185_default_dir ${CMAKE_BINARY_DIR}/js185-windows)
elseif(NOT "$ENV{VELA_JS185_BUILD_DIR}" STREQUAL "")
  set(vela_js185_default_dir $ENV{VELA_JS185_BUILD_DIR})
else()
  set(vela_js185_default_dir ${CMAKE_BINARY_DIR}/js185)
endif()
set(VELA_JS185_BUILD_DIR "${vela_js185_default_dir}" CACHE PATH
    "Where tools/build-js185 builds SpiderMonkey 1.8.5 from VELA_JS185_SOURCE")
set(VELA_JS185_FOUND FALSE)

if(NOT VELA_JS185_PREFIX AND VELA_JS185_SOURCE)
  cmake_host_system_information(RESULT vela_cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(vela_cores GREATER 4)
    set(vela_cores 4)
  endif()
  set(vela_js185_args --source ${VELA_JS185_SOURCE} -j ${vela_cores})
  if(WIN32)
    list(APPEND vela_js185_args --windows)
  endif()
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/build-js185 ${vela_js185_args} ${VELA_JS185_BUILD_DIR}
                  RESULT_VARIABLE vela_js185_result)
  if(NOT vela_js185_result EQUAL 0)
    message(FATAL_ERROR "SpiderMonkey 1.8.5 could not be built from VELA_JS185_SOURCE=${VELA_JS185_SOURCE} "
                        "(tools/build-js185 says why above); unset VELA_JS185_SOURCE to build without it")
  endif()
  # A changed patch or tarball makes the next configure build it again.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${VELA_JS185_SOURCE} ${CMAKE_SOURCE_DIR}/tools/build-js185)
  file(GLOB vela_js185_patches ${CMAKE_SOURCE_DIR}/cmake/js185/*.patch)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vela_js185_patches})
  set(VELA_JS185_PREFIX ${VELA_JS185_BUILD_DIR}/install)
endif()

if(VELA_JS185_PREFIX)
  set(vela_js185_include ${VELA_JS185_PREFIX}/include/js)
  if(NOT EXISTS ${vela_js185_include}/jsapi.h)
    message(FATAL_ERROR "VELA_JS185_PREFIX=${VELA_JS185_PREFIX} holds no include/js/jsapi.h")
  endif()
  add_library(mozjs185 SHARED IMPORTED GLOBAL)
  if(WIN32)
    set(VELA_JS185_LIBRARY ${VELA_JS185_PREFIX}/bin/mozjs185.dll)
    set(vela_js185_implib ${VELA_JS185_PREFIX}/lib/libmozjs185.dll.a)
    if(NOT EXISTS ${VELA_JS185_LIBRARY} OR NOT EXISTS ${vela_js185_implib})
      message(FATAL_ERROR "VELA_JS185_PREFIX=${VELA_JS185_PREFIX} holds no bin/mozjs185.dll and its import library")
    endif()
    set_target_properties(mozjs185 PROPERTIES IMPORTED_LOCATION ${VELA_JS185_LIBRARY}
                          IMPORTED_IMPLIB ${vela_js185_implib}
                          INTERFACE_COMPILE_DEFINITIONS XP_WIN)
  else()
    set(VELA_JS185_LIBRARY ${VELA_JS185_PREFIX}/lib/libmozjs185.so)
    if(NOT EXISTS ${VELA_JS185_LIBRARY})
      message(FATAL_ERROR "VELA_JS185_PREFIX=${VELA_JS185_PREFIX} holds no lib/libmozjs185.so")
    endif()
    file(STRINGS ${vela_js185_include}/js-config.h vela_js185_threadsafe REGEX "^#define JS_THREADSAFE ")
    if(NOT vela_js185_threadsafe)
      message(FATAL_ERROR "The SpiderMonkey 1.8.5 in ${VELA_JS185_PREFIX} is not thread-safe "
                          "(its js-config.h leaves JS_THREADSAFE undefined), unlike the application's engine; "
                          "build it with --enable-threadsafe --with-system-nspr (tools/build-js185 does)")
    endif()
    # The public headers include no NSPR header; the library finds NSPR itself.
    set_target_properties(mozjs185 PROPERTIES IMPORTED_LOCATION ${VELA_JS185_LIBRARY}
                          INTERFACE_COMPILE_DEFINITIONS "XP_UNIX;JS_THREADSAFE")
  endif()
  set_target_properties(mozjs185 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vela_js185_include})
  set(VELA_JS185_FOUND TRUE)
  message(STATUS "SpiderMonkey 1.8.5: ${VELA_JS185_PREFIX}")
endif()
