# vela_import_library(TARGET DLL DEF): TARGET, an interface library that
# links the import library of DLL.dll which dlltool makes from the
# module-definition file DEF (the functions the DLL gives, by name).  For
# Windows builds: the module's own (cmake/VelaImports.cmake) and, installed
# with the package, an extension's (velaapi_add_extension).
function(vela_import_library target dll def)
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${dll}.dll.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll}.dll --output-lib ${implib}
    DEPENDS ${def}
    COMMENT "Import library of ${dll}.dll from ${dll}.def"
    VERBATIM)
  add_custom_target(${target}_implib DEPENDS ${implib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_implib)
  target_link_libraries(${target} INTERFACE ${implib})
endfunction()
