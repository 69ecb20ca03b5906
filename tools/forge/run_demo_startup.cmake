# Runs the demo game through `velk-tool run` (until "Init.java completed"
# unless RUN_ARGUMENTS, words as a shell splits them, say otherwise) and compares what it
# prints with the expected lines, one by one. Times in a line ("after 120
# ms", "1.25 s") are masked on both sides.
#   cmake -DTOOL=... -DGAME=... -DEXPECTED=... [-DRUN_ARGUMENTS=...] -P run_demo_startup.cmake
if(DEFINED RUN_ARGUMENTS)
  separate_arguments(RUN_ARGUMENTS UNIX_COMMAND "${RUN_ARGUMENTS}")
else()
  set(RUN_ARGUMENTS --until-text "Init.java completed")
endif()
execute_process(COMMAND ${TOOL} run --game ${GAME} ${RUN_ARGUMENTS}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velk-tool run failed (${status}):\n${output}${errors}")
endif()
file(READ ${EXPECTED} expected)

function(console_lines text out)
  string(REGEX REPLACE "[0-9]+(\\.[0-9]+)? ?(ms|s)\\b" "<time>" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

console_lines("${output}" got)
console_lines("${expected}" want)
list(LENGTH got got_count)
list(LENGTH want want_count)
set(index 0)
foreach(line IN LISTS want)
  if(index GREATER_EQUAL got_count)
    message(FATAL_ERROR "line ${index}: expected \"${line}\", the console ended\nconsole:\n${output}")
  endif()
  list(GET got ${index} actual)
  if(NOT actual STREQUAL line)
    message(FATAL_ERROR "line ${index}: expected \"${line}\"\n got \"${actual}\"\nconsole:\n${output}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(NOT got_count EQUAL want_count)
  message(FATAL_ERROR "expected ${want_count} lines, got ${got_count}\nconsole:\n${output}")
endif()
