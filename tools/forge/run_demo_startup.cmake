# Runs the demo game's start-up through `velk-tool run` until "Init.java
# completed" and compares the console with the expected lines, one by one.
# Times in a line ("after 120 ms", "1.25 s") are masked on both sides.
#   cmake -DTOOL=... -DGAME=... -DEXPECTED=... -P run_demo_startup.cmake
execute_process(COMMAND ${TOOL} run --game ${GAME} --until-text "Init.java completed"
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
