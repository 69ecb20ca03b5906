# The map load benchmark, natively and as a wasm32-wasi module run under
# Node's WASI on the forged demo game; run_bench_map_load runs both side by
# side.
add_executable(velk_bench_map_load ${CMAKE_CURRENT_LIST_DIR}/map_load_bench.cpp)
target_compile_options(velk_bench_map_load PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_map_load PRIVATE velk_world velk_vehicle velk_formats velk_data)

set(VELK_MAP_LOAD_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/map_load_wasm/velk-bench-map-load.wasm)
ExternalProject_Add(velk_bench_map_load_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/map_load_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/map_load_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_MAP_LOAD_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_map_load
  COMMAND velk_bench_map_load 21 ${VELK_DEMO_GAME}
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/map_load_wasm/run.mjs ${VELK_MAP_LOAD_BENCH_WASM} ${VELK_DEMO_GAME} 21
  DEPENDS velk_bench_map_load velk_bench_map_load_wasm demo_game
  USES_TERMINAL)
# The map's ground index against a scan of every face (terrain_bench.cpp),
# and the map streamer's work per frame on a camera flight across a generated
# city against a pass over every placement (stream_bench.cpp); see README.md.
# run_bench_terrain and run_bench_stream run each natively and as a
# wasm32-wasi command module under Node's WASI.
add_executable(velk_bench_terrain ${CMAKE_CURRENT_LIST_DIR}/terrain_bench.cpp)
target_compile_options(velk_bench_terrain PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_terrain PRIVATE velk_world)

add_executable(velk_bench_stream ${CMAKE_CURRENT_LIST_DIR}/stream_bench.cpp)
target_compile_options(velk_bench_stream PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_stream PRIVATE velk_world)

include(ExternalProject)
set(VELK_WORLD_BENCH_WASM_DIR ${CMAKE_CURRENT_BINARY_DIR}/world_wasm)
ExternalProject_Add(velk_bench_world_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/world_wasm
  BINARY_DIR ${VELK_WORLD_BENCH_WASM_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_WORLD_BENCH_WASM_DIR}/velk-bench-terrain.wasm ${VELK_WORLD_BENCH_WASM_DIR}/velk-bench-stream.wasm
  EXCLUDE_FROM_ALL ON)

foreach(name terrain stream)
  add_custom_target(run_bench_${name}
    COMMAND velk_bench_${name}
    COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_WORLD_BENCH_WASM_DIR}/velk-bench-${name}.wasm
    DEPENDS velk_bench_${name} velk_bench_world_wasm
    USES_TERMINAL)
endforeach()
