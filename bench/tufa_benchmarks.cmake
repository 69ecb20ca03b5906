# The decompiler benchmark, natively and as a wasm32-wasi command module run
# under Node's WASI; run_bench_tufa_decompile runs both side by side.
add_executable(velk_bench_tufa_decompile ${CMAKE_CURRENT_LIST_DIR}/tufa_decompile_bench.cpp)
target_compile_options(velk_bench_tufa_decompile PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_tufa_decompile PRIVATE velk_tufa)

include(ExternalProject)
set(VELK_TUFA_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/tufa_wasm/velk-bench-tufa-decompile.wasm)
ExternalProject_Add(velk_bench_tufa_decompile_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/tufa_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/tufa_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_TUFA_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_tufa_decompile
  COMMAND velk_bench_tufa_decompile
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/tufa_wasm/run.mjs ${VELK_TUFA_BENCH_WASM}
  DEPENDS velk_bench_tufa_decompile velk_bench_tufa_decompile_wasm
  USES_TERMINAL)
