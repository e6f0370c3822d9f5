# cmake --install BUILD --prefix P: zephost (bin/), the module and the
# libraries of the engine API and the host C API (lib/, where zephost finds
# the module), their public headers (include/velaapi/), the default model
# and the examples (share/velaapi/, the extension example among them), and
# the package VelaAPI (lib/cmake/VelaAPI/) for building further extensions
# against them, here and for Windows (with the function lists, the default
# property resource and the toolchain file):
#
#     find_package(VelaAPI REQUIRED)
#     velaapi_add_extension(hello hello.cpp)      # or link VelaAPI::js185 VelaAPI::zepapi
#     # P/bin/zephost --module hello.so script.js
include(CMakePackageConfigHelpers)

set(vela_package_dir lib/cmake/VelaAPI)
set(vela_include_dir include/velaapi)

# What every install holds, a module-only build's too: the module, the
# public headers, the examples (the extension example among them), and the
# package with what a Windows build of an extension needs (the lists of
# what it may import, the default property resource, the toolchain file).
install(FILES platform/jsapi/include/jsapi.h platform/jsapi/include/jsapi_extras.h
              platform/zepapi/include/zepapi.h
        DESTINATION ${vela_include_dir})
install(DIRECTORY examples/ DESTINATION share/velaapi/examples)
configure_package_config_file(cmake/VelaAPIConfig.cmake.in
  ${CMAKE_BINARY_DIR}/generated/VelaAPIConfig.cmake INSTALL_DESTINATION ${vela_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/VelaAPIConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/VelaAPIConfig.cmake
              ${CMAKE_BINARY_DIR}/generated/VelaAPIConfigVersion.cmake
              cmake/VelaImportLibrary.cmake cmake/x86_64-w64-mingw32.cmake
              ${vela_extension_defs}/mozjs185.def ${vela_extension_defs}/ZepAPI.def
        DESTINATION ${vela_package_dir})
install(FILES resources/velaapi_properties.json DESTINATION ${vela_package_dir} RENAME properties.json)
if(VELA_MODULE_ONLY)
  install(TARGETS velaapi LIBRARY DESTINATION lib RUNTIME DESTINATION bin)
  return()
endif()

# The installed programs find the installed libraries beside them.
set_target_properties(zephost PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
set_target_properties(velaapi js185 zepapi PROPERTIES INSTALL_RPATH "$ORIGIN")

# Both include forms work: <velaapi/zepapi.h> and the plain "zepapi.h".
install(TARGETS js185 zepapi EXPORT VelaAPITargets
        LIBRARY DESTINATION lib
        INCLUDES DESTINATION include ${vela_include_dir})
install(TARGETS velaapi EXPORT VelaAPITargets LIBRARY DESTINATION lib)
install(TARGETS zephost EXPORT VelaAPITargets RUNTIME DESTINATION bin)
install(DIRECTORY models/ DESTINATION share/velaapi/models)
install(EXPORT VelaAPITargets NAMESPACE VelaAPI:: DESTINATION ${vela_package_dir})
