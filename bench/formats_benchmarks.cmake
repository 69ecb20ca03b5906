# The SCX parsing benchmark, natively and as a wasm32-wasi command module run
# under Node's WASI; run_bench_scx_parse runs both side by side.
add_executable(velk_bench_scx_parse ${CMAKE_CURRENT_LIST_DIR}/scx_parse_bench.cpp)
target_compile_options(velk_bench_scx_parse PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_scx_parse PRIVATE velk_formats)

include(ExternalProject)
set(VELK_SCX_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/formats_wasm/velk-bench-scx-parse.wasm)
ExternalProject_Add(velk_bench_scx_parse_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/formats_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/formats_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_SCX_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_scx_parse
  COMMAND velk_bench_scx_parse
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/formats_wasm/run.mjs ${VELK_SCX_BENCH_WASM}
  DEPENDS velk_bench_scx_parse velk_bench_scx_parse_wasm
  USES_TERMINAL)
