# Cross-compiles for 64-bit Windows with Debian's mingw-w64 g++ (POSIX
# threads), as tools/setup installs it:
#
#     cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#           -DVELA_MODULE_ONLY=ON
#
# VELA_WINDOWS_CLANG=ON compiles with clang targeting the same triple, on the
# same headers, runtime libraries and binutils.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(vela_triple x86_64-w64-mingw32)

# Compile checks run with the same choice of compiler.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELA_WINDOWS_CLANG)
if(VELA_WINDOWS_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${vela_triple})
  set(CMAKE_CXX_COMPILER_TARGET ${vela_triple})
  # clang does not take Debian's versioned "12-posix" folder for a GCC
  # installation and would fall back on the build machine's own headers:
  # it is given the MinGW headers, the C++ library's headers and libgcc's
  # folder explicitly, and no other system folder.
  file(GLOB vela_gcc_dirs /usr/lib/gcc/${vela_triple}/*-posix)
  if(NOT vela_gcc_dirs)
    message(FATAL_ERROR "no /usr/lib/gcc/${vela_triple}/*-posix: run tools/setup")
  endif()
  list(SORT vela_gcc_dirs COMPARE NATURAL)
  list(POP_BACK vela_gcc_dirs vela_gcc_dir)
  set(vela_cxx_dir ${vela_gcc_dir}/include/c++)
  set(CMAKE_C_FLAGS_INIT "-Wno-unused-command-line-argument -nostdlibinc -isystem /usr/${vela_triple}/include")
  set(CMAKE_CXX_FLAGS_INIT "-Wno-unused-command-line-argument -nostdlibinc -nostdinc++ -isystem ${vela_cxx_dir} -isystem ${vela_cxx_dir}/${vela_triple} -isystem ${vela_cxx_dir}/backward -isystem /usr/${vela_triple}/include")
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-L${vela_gcc_dir}")
  endforeach()
else()
  set(CMAKE_C_COMPILER ${vela_triple}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${vela_triple}-g++-posix)
endif()
set(CMAKE_RC_COMPILER ${vela_triple}-windres)
set(CMAKE_DLLTOOL ${vela_triple}-dlltool)
set(CMAKE_AR ${vela_triple}-ar)
set(CMAKE_RANLIB ${vela_triple}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${vela_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
