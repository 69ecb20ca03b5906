# Runs the demo game's script self-check through velk-tool and fails unless
# it prints exactly what the demo game's scripts are written to produce: a
# thread that runs only once its starter waits, language and file natives,
# a compiled class, classes loaded from the game folder.
#   cmake -DTOOL=... -DGAME=... -P run_self_check.cmake
execute_process(COMMAND ${TOOL} java --game ${GAME} java.game.SelfCheck.run
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "[info] worker started
[info] worker: tyre warming done
=> length 3, dice 41, grip 21, file lap 42, found Rovuda.rpk, 3.142
")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "self-check failed (${status}):\n${output}${errors}\nexpected:\n${expected}")
endif()
