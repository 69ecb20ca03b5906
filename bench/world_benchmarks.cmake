# The map's ground index against a scan of every face (see terrain_bench.cpp
# and README.md), natively and as a wasm32-wasi command module under Node's
# WASI; run_bench_terrain runs both.
add_executable(velk_bench_terrain ${CMAKE_CURRENT_LIST_DIR}/terrain_bench.cpp)
target_compile_options(velk_bench_terrain PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_terrain PRIVATE velk_world)

include(ExternalProject)
set(VELK_TERRAIN_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/terrain_wasm/velk-bench-terrain.wasm)
ExternalProject_Add(velk_bench_terrain_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/terrain_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/terrain_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_TERRAIN_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_terrain
  COMMAND velk_bench_terrain
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_TERRAIN_BENCH_WASM}
  DEPENDS velk_bench_terrain velk_bench_terrain_wasm
  USES_TERMINAL)

# The map streamer's work per frame on a camera flight across a generated
# city, against a pass over every placement (see stream_bench.cpp and
# README.md); run_bench_stream runs it natively and in WebAssembly.
add_executable(velk_bench_stream ${CMAKE_CURRENT_LIST_DIR}/stream_bench.cpp)
target_compile_options(velk_bench_stream PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_stream PRIVATE velk_world)

set(VELK_STREAM_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/stream_wasm/velk-bench-stream.wasm)
ExternalProject_Add(velk_bench_stream_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/stream_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/stream_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_STREAM_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_stream
  COMMAND velk_bench_stream
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_STREAM_BENCH_WASM}
  DEPENDS velk_bench_stream velk_bench_stream_wasm
  USES_TERMINAL)
