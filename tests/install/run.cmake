# cmake -DBUILD=... -DSOURCE=... -DWORK=... -DCXX=... -DVERSION=... -P run.cmake
# Installs BUILD into WORK/prefix, builds SOURCE/extension against it with
# find_package(VelaAPI), and checks what the installed zephost prints.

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
             share/velaapi/models/default.json lib/cmake/VelaAPI/VelaAPIConfig.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(ignored ${CMAKE_COMMAND} -S ${SOURCE}/extension -B ${WORK}/extension
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(ignored ${CMAKE_COMMAND} --build ${WORK}/extension)

# The extension, loaded with --module, serves its function to the script.
run(out ${prefix}/bin/zephost --module ${WORK}/extension/hello.so ${SOURCE}/hello.js world)
expect("hello.js with the extension" "${out}" "hello, world (from 2 arguments)\nVelaAPI is undefined\n")

# The installed zephost loads the installed module by default.
run(out ${prefix}/bin/zephost ${SOURCE}/velaapi.js)
expect("velaapi.js with the installed module" "${out}" "VelaAPI is function, garden is Garden\n")

run(out ${prefix}/bin/zephost --version)
expect("zephost --version" "${out}"
       "zephost ${VERSION}\nengine: JavaScript-C 1.8.5 (js185 layer over SpiderMonkey 102)\n")
