# calcDyno and the drivetrain step (see vehicle_bench.cpp and README.md).
add_executable(velk_bench_vehicle ${CMAKE_CURRENT_LIST_DIR}/vehicle_bench.cpp)
target_compile_options(velk_bench_vehicle PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_vehicle PRIVATE velk_vehicle)

# The same program as a wasm32-wasi command module under Node's WASI (the
# script machine benchmark's runner); run_bench_vehicle runs both.
include(ExternalProject)
set(VELK_VEHICLE_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/vehicle_wasm/velk-bench-vehicle.wasm)
ExternalProject_Add(velk_bench_vehicle_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/vehicle_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/vehicle_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_VEHICLE_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_vehicle
  COMMAND velk_bench_vehicle
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_VEHICLE_BENCH_WASM}
  DEPENDS velk_bench_vehicle velk_bench_vehicle_wasm
  USES_TERMINAL)

# The part assembly benchmark, natively and as a wasm32-wasi module run
# under Node's WASI on the forged demo game; run_bench_part_assembly runs
# both side by side.
add_executable(velk_bench_part_assembly ${CMAKE_CURRENT_LIST_DIR}/part_assembly_bench.cpp)
target_compile_options(velk_bench_part_assembly PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_part_assembly PRIVATE velk_vehicle velk_formats velk_data)

set(VELK_PART_ASSEMBLY_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/part_assembly_wasm/velk-bench-part-assembly.wasm)
ExternalProject_Add(velk_bench_part_assembly_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/part_assembly_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/part_assembly_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_PART_ASSEMBLY_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_part_assembly
  COMMAND velk_bench_part_assembly 21 ${VELK_DEMO_GAME}
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/part_assembly_wasm/run.mjs ${VELK_PART_ASSEMBLY_BENCH_WASM} ${VELK_DEMO_GAME} 21
  DEPENDS velk_bench_part_assembly velk_bench_part_assembly_wasm demo_game
  USES_TERMINAL)
