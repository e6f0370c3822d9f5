# The Windows world, for the module's run end to end under Wine
# (tools/check-wine): a cross build (WIN32) that is not module-only builds
# the host C API library as ZepAPI.dll and the host world on the engine's
# Windows build (VELA_JS185_PREFIX, or VELA_JS185_SOURCE built with
# tools/build-js185 --windows), and vela_wine_host, which loads a module DLL
# and runs a script in that world.  The module it loads is the shipped one,
# built apart by a module-only build against our headers.

if(NOT VELA_JS185_FOUND)
  message(FATAL_ERROR "The Windows world runs on the engine's Windows build: "
                      "set VELA_JS185_SOURCE or VELA_JS185_PREFIX (tools/check-wine does)")
endif()

# The JSON library is header-only.  The cross build takes its headers alone,
# not the build machine's include folder, whose C library headers are not
# Windows'.
find_path(vela_json_include nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT vela_json_include)
  message(FATAL_ERROR "no nlohmann/json.hpp under /usr/include: run tools/setup")
endif()
set(vela_json_dir ${CMAKE_BINARY_DIR}/json-headers)
file(MAKE_DIRECTORY ${vela_json_dir})
file(CREATE_LINK ${vela_json_include}/nlohmann ${vela_json_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vela_json_dir})

# Not link-time optimised: from LTO objects ld's automatic export cannot tell
# a function from data, and ZepAPI.dll's import library would then give every
# function as data, called through relocations that the runtime cannot apply
# to a DLL loaded more than 2 GiB away.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO OFF)

# The world on SpiderMonkey 1.8.5 itself, as VELA_ENGINE=js185 builds it here.
set(VELA_ENGINE js185)
include(cmake/VelaEngine.cmake)
foreach(dir platform/jsapi/src185 platform/zepapi host source tests/wine)
  add_subdirectory(${dir})
endforeach()

# The host C API's own tests, as a Windows program against ZepAPI.dll, which
# tools/check-wine runs under Wine.  No Windows build of GoogleTest is
# packaged: it is built from Debian's sources (googletest), warnings and all
# as its authors leave them.
if(BUILD_TESTING)
  set(vela_gtest_source /usr/src/googletest)
  if(NOT EXISTS ${vela_gtest_source}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${vela_gtest_source}: run tools/setup")
  endif()
  set(INSTALL_GTEST OFF)
  add_subdirectory(${vela_gtest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    set_property(TARGET ${lib} PROPERTY COMPILE_OPTIONS -w)
  endforeach()
  include(GoogleTest)
  include(cmake/VelaGTest.cmake)
  add_subdirectory(tests/zepapi)
endif()
