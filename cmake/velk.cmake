# Helpers shared by every room of the source tree.
#
# A room is a folder whose *.cpp files form one static library. Files ending
# in _test.cpp are its unit tests (native only), files ending in _fuzz.cpp its
# libFuzzer targets (native, with VELK_FUZZ). New files are picked up without
# editing any CMakeLists.

# The project's own code builds free of warnings on both targets.
set(VELK_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)

if(VELK_FUZZ AND NOT VELK_WASM)
  # Fuzzing needs the code under test instrumented for coverage and checked
  # by the sanitizers, not only the fuzz target itself.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VELK_SANITIZE AND NOT VELK_WASM)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# velk_room(<target> <dir> [CORE] [DEPS <targets>...] [TEST_DEPS <targets>...])
#   CORE marks engine code: built without exceptions on both targets.
function(velk_room target dir)
  cmake_parse_arguments(ROOM "CORE" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  # A program's main.cpp belongs to its executable, not to the room's library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)

  if(sources)
    add_library(${target} STATIC ${sources})
    target_compile_options(${target} PRIVATE ${VELK_WARNINGS})
    set(scope PUBLIC)
  else()
    # A room that has no code yet still links, so that its users can name it.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(ROOM_CORE)
    target_compile_options(${target} ${scope} -fno-exceptions)
  endif()
  target_link_libraries(${target} ${scope} ${ROOM_DEPS})

  if(VELK_WASM)
    return()
  endif()

  if(tests)
    add_executable(${target}_tests ${tests})
    target_compile_options(${target}_tests PRIVATE ${VELK_WARNINGS})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ROOM_TEST_DEPS} GTest::gtest_main GTest::gmock)
    add_test(NAME ${target} COMMAND ${target}_tests)
    set_tests_properties(${target} PROPERTIES LABELS unit)
  endif()

  if(VELK_FUZZ)
    foreach(fuzzer ${fuzzers})
      get_filename_component(name ${fuzzer} NAME_WE)
      add_executable(${name} ${fuzzer})
      target_compile_options(${name} PRIVATE ${VELK_WARNINGS} -fsanitize=fuzzer,address,undefined)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
      # Debian's libFuzzer runtime is built against libstdc++; its symbols do
      # not clash with libc++'s (std:: against std::__1). Without GCC's
      # development files only the versioned library is there.
      find_library(VELK_FUZZ_LIBSTDCXX NAMES stdc++ libstdc++.so.6 REQUIRED)
      target_link_libraries(${name} PRIVATE ${target} ${VELK_FUZZ_LIBSTDCXX})
    endforeach()
  endif()
endfunction()
