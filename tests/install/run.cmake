# cmake -DBUILD=... -DSOURCE=... -DWORK=... -DCXX=... -DVERSION=... -P run.cmake
# Installs BUILD into WORK/prefix, builds the installed extension example and
# SOURCE/plain against it with find_package(VelaAPI), and checks what the
# installed zephost prints with them.

# run(OUT cmd...): runs cmd, fails the test on a non-zero status, OUT gets stdout.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# expect(WHAT GOT WANT): fails unless GOT is exactly WANT.
function(expect what got want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}: got\n[${got}]\nwanted\n[${want}]")
  endif()
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
run(ignored ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(file bin/zephost lib/velaapi.so include/velaapi/jsapi.h include/velaapi/zepapi.h
             share/velaapi/models/default.json lib/cmake/VelaAPI/VelaAPIConfig.cmake
             lib/cmake/VelaAPI/mozjs185.def lib/cmake/VelaAPI/ZepAPI.def lib/cmake/VelaAPI/properties.json
             lib/cmake/VelaAPI/x86_64-w64-mingw32.cmake share/velaapi/examples/extension/hello.cpp)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# build(NAME SOURCE_DIR): builds an extension project against the installed package.
function(build name dir)
  run(ignored ${CMAKE_COMMAND} -S ${dir} -B ${WORK}/${name} -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
  run(ignored ${CMAKE_COMMAND} --build ${WORK}/${name})
endfunction()

# The example of docs/extensions.md, as installed, built as a module author builds it.
set(example ${prefix}/share/velaapi/examples/extension)
build(hello ${example})
# Loaded with --module, it serves its function beside the default module's class.
run(out ${prefix}/bin/zephost --module ${WORK}/hello/hello.so ${example}/hello.js world)
expect("hello.js with the extension" "${out}" "hello, world (from 2 arguments)\nVelaAPI is function\n")
run(out ${prefix}/bin/zephost --no-default-module --module ${WORK}/hello/hello.so ${example}/hello.js world)
expect("hello.js without the default module" "${out}" "hello, world (from 2 arguments)\nVelaAPI is undefined\n")

# The plain include form; two extensions load together, each once, in order.
build(plain ${SOURCE}/plain)
execute_process(COMMAND ${prefix}/bin/zephost --module ${WORK}/plain/plain.so --module ${WORK}/hello/hello.so
                        --module ${WORK}/plain/plain.so ${example}/hello.js world
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("two extensions" "${status}|${out}|${err}"
       "0|hello, world (from 2 arguments)\nVelaAPI is function\n|plain: loaded\n")

# The installed zephost loads the installed module by default.
run(out ${prefix}/bin/zephost ${SOURCE}/velaapi.js)
expect("velaapi.js with the installed module" "${out}" "VelaAPI is function, garden is Garden\n")

run(out ${prefix}/bin/zephost --version)
expect("zephost --version" "${out}"
       "zephost ${VERSION}\nengine: JavaScript-C 1.8.5 (js185 layer over SpiderMonkey 102)\n")
