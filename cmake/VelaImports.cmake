# The functions the module may import, one list per library, as
# module-definition files:
#   platform/jsapi/mozjs185.def   the engine API (mozjs185.dll), declared in jsapi.h
#   platform/zepapi/ZepAPI.def    the host C API (ZepAPI.dll), declared in zepapi.h
#
# vela_import_list_<lib>: compiles, in every build, a check that every name
# the list holds is a function its header declares, so a list naming
# anything else fails the build.
# The lists of what an extension may import on Windows, made here from the
# headers into BUILD/generated/extension/ and installed with the package:
# every function jsapi.h declares (by the engine's symbol names, its
# JS185_SYM marks) and every function zepapi.h declares but the zep_ ones,
# which belong to this world alone (the leak ledger, fault injection, the
# console's kept lines, ...).  The module's own lists are narrower: what it calls.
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

# vela_check_list(LIB DEF INCDIR HEADER): vela_import_list_<LIB>, compiled
# in every build, fails unless every name DEF lists is a function HEADER declares.
function(vela_check_list lib def incdir header)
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
endfunction()

# vela_write_def(FILE DLL NAMES...): a module-definition file of DLL.dll exporting NAMES.
function(vela_write_def file dll)
  list(REMOVE_DUPLICATES ARGN)
  list(SORT ARGN)
  list(JOIN ARGN "\n    " exports)
  file(CONFIGURE OUTPUT ${file} CONTENT
       "; ${dll}.def -- the functions an extension may import from ${dll}.dll (made from the header).\nLIBRARY ${dll}.dll\nEXPORTS\n    ${exports}\n")
endfunction()

set(vela_extension_defs ${CMAKE_BINARY_DIR}/generated/extension)
set(vela_jsapi_header ${CMAKE_SOURCE_DIR}/platform/jsapi/include/jsapi.h)
set(vela_zepapi_header ${CMAKE_SOURCE_DIR}/platform/zepapi/include/zepapi.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vela_jsapi_header} ${vela_zepapi_header})
file(READ ${vela_jsapi_header} text)
string(REGEX MATCHALL "JS185_SYM\\(JS_[A-Za-z0-9_]*\\)" marks "${text}")
list(TRANSFORM marks REPLACE "JS185_SYM\\((.*)\\)" "\\1")
vela_write_def(${vela_extension_defs}/mozjs185.def mozjs185 ${marks})
# One list item per line of the header (its semicolons made commas first).
file(READ ${vela_zepapi_header} text)
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
list(FILTER lines INCLUDE REGEX "^[A-Za-z_][A-Za-z0-9_ ]*[ *]+[A-Za-z_][A-Za-z0-9_]*\\(")
list(FILTER lines EXCLUDE REGEX "^typedef ")
list(TRANSFORM lines REPLACE "^[A-Za-z_][A-Za-z0-9_ ]*[ *]+([A-Za-z_][A-Za-z0-9_]*)\\(.*" "\\1")
list(FILTER lines EXCLUDE REGEX "^zep_")
vela_write_def(${vela_extension_defs}/ZepAPI.def ZepAPI ${lines})
vela_check_list(extension_ZepAPI ${vela_extension_defs}/ZepAPI.def ${CMAKE_SOURCE_DIR}/platform/zepapi/include zepapi.h)

include(${CMAKE_CURRENT_LIST_DIR}/VelaImportLibrary.cmake)
add_library(vela_module_imports INTERFACE)
set(lists ${VELA_IMPORT_LISTS})
while(lists)
  list(POP_FRONT lists lib def incdir header)
  vela_check_list(${lib} ${def} ${incdir} ${header})
  target_include_directories(vela_module_imports INTERFACE ${incdir})
  if(WIN32)
    vela_import_library(vela_implib_${lib} ${lib} ${def})
    target_link_libraries(vela_module_imports INTERFACE vela_implib_${lib})
  endif()
endwhile()
