# Shared by the benchmarks' wasm32-wasi builds: the same sources as the
# native build, compiled with the core's WebAssembly toolchain.
#   velk_wasm_bench(<target> PROGRAM <file> ROOMS <folders>... [COMMAND])
# ROOMS are folders of the source tree whose *.cpp (without tests and
# fuzzers) go in; COMMAND makes a module with main() instead of a reactor.
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS ON)

function(velk_wasm_bench target)
  cmake_parse_arguments(BENCH "COMMAND" "PROGRAM" "ROOMS" ${ARGN})
  set(globs "")
  foreach(room ${BENCH_ROOMS})
    list(APPEND globs ${VELK_SOURCE_DIR}/${room}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  add_executable(${target} ${sources} ${VELK_SOURCE_DIR}/${BENCH_PROGRAM} ${VELK_SOURCE_DIR}/engine/abi/wasm_runtime_shim.c)
  target_include_directories(${target} PRIVATE ${VELK_SOURCE_DIR})
  if(VELK_BINARY_DIR)
    target_include_directories(${target} PRIVATE ${VELK_BINARY_DIR}/generated)
  endif()
  target_compile_options(${target} PRIVATE -fno-exceptions)
  if(BENCH_COMMAND)
    # The last -mexec-model wins over the toolchain's reactor.
    target_link_options(${target} PRIVATE -mexec-model=command -Wl,--strip-debug)
  else()
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
  set_target_properties(${target} PROPERTIES SUFFIX ".wasm")
endfunction()
