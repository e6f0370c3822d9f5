# readme_example.cmake -- the README's first example prints what the README
# says, byte for byte: its first ```js block, run by zephost, writes exactly
# the plain ``` block that follows it to standard output.
#
#   cmake -DZEPHOST=bin/zephost -DREADME=README.md -DWORK=dir -P readme_example.cmake
string(ASCII 96 tick)
set(fence "${tick}${tick}${tick}")
file(READ ${README} text)

# The block that opens with the line START after the text, and the text after that block.
function(next_block start text block rest)
  string(FIND "${text}" "\n${start}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${README}: no ${start} block where the example should be")
  endif()
  string(LENGTH "\n${start}\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "${fence}\n" end)
  string(SUBSTRING "${text}" 0 ${end} inside)
  string(SUBSTRING "${text}" ${end} -1 text)
  set(${block} "${inside}" PARENT_SCOPE)
  set(${rest} "${text}" PARENT_SCOPE)
endfunction()

next_block("${fence}js" "${text}" script text)
next_block("${fence}" "${text}" wanted text)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/readme_example.js "${script}")
execute_process(COMMAND ${ZEPHOST} ${WORK}/readme_example.js
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zephost exits with ${status}:\n${err}")
endif()
if(NOT out STREQUAL wanted)
  message(FATAL_ERROR "the README shows:\n[${wanted}]\nzephost prints:\n[${out}]")
endif()
