# The functions the module may import, one list per library, as
# module-definition files:
#   platform/jsapi/mozjs185.def   the engine API (mozjs185.dll), declared in jsapi.h
#   platform/zepapi/ZepAPI.def    the host C API (ZepAPI.dll), declared in zepapi.h
#
# vela_import_list_<lib>: compiles, in every build, a check that every name
# the list holds is a function its header declares, so a list naming
# anything else fails the build.
# vela_module_imports: what the module links in a module-only build: the two
# headers and, on Windows, import libraries made from the lists (a call to a
# function outside them fails the module's link).  Elsewhere the host that
# loads the module provides the functions.

set(VELA_IMPORT_LISTS
  mozjs185 ${CMAKE_SOURCE_DIR}/platform/jsapi/mozjs185.def ${CMAKE_SOURCE_DIR}/platform/jsapi/include jsapi.h
  ZepAPI   ${CMAKE_SOURCE_DIR}/platform/zepapi/ZepAPI.def  ${CMAKE_SOURCE_DIR}/platform/zepapi/include zepapi.h)

# vela_def_names(FILE OUT): the names under EXPORTS in a module-definition file.
function(vela_def_names file out)
  file(STRINGS ${file} lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    elseif(line STREQUAL "EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${line}")
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VelaImportLibrary.cmake)
add_library(vela_module_imports INTERFACE)
set(lists ${VELA_IMPORT_LISTS})
while(lists)
  list(POP_FRONT lists lib def incdir header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  vela_def_names(${def} names)
  set(check "// Made from ${def}: every name it lists is a function ${header} declares.\n")
  string(APPEND check "#include <type_traits>\n#include \"${header}\"\n")
  foreach(name IN LISTS names)
    string(APPEND check "static_assert(std::is_function<decltype(${name})>::value, "
                        "\"${lib}.def lists ${name}, which ${header} does not declare as a function\");\n")
  endforeach()
  set(check_file ${CMAKE_BINARY_DIR}/generated/import_list_${lib}.cpp)
  file(CONFIGURE OUTPUT ${check_file} CONTENT "${check}" @ONLY)
  # Each list is compiled against its own header only.
  add_library(vela_import_list_${lib} OBJECT ${check_file})
  target_include_directories(vela_import_list_${lib} PRIVATE ${incdir})
  target_include_directories(vela_module_imports INTERFACE ${incdir})

  if(WIN32)
    vela_import_library(vela_implib_${lib} ${lib} ${def})
    target_link_libraries(vela_module_imports INTERFACE vela_implib_${lib})
  endif()
endwhile()
