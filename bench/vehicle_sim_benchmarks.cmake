# The vehicle physics step (see vehicle_sim_bench.cpp and README.md): one car
# and 20 cars on the shared clock, natively and as a wasm32-wasi command
# module under Node's WASI; run_bench_vehicle_sim runs both side by side.
add_executable(velk_bench_vehicle_sim ${CMAKE_CURRENT_LIST_DIR}/vehicle_sim_bench.cpp)
target_compile_options(velk_bench_vehicle_sim PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_vehicle_sim PRIVATE velk_vehicle)

include(ExternalProject)
set(VELK_VEHICLE_SIM_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/vehicle_sim_wasm/velk-bench-vehicle-sim.wasm)
ExternalProject_Add(velk_bench_vehicle_sim_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/vehicle_sim_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/vehicle_sim_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_VEHICLE_SIM_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_vehicle_sim
  COMMAND velk_bench_vehicle_sim
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_VEHICLE_SIM_BENCH_WASM}
  DEPENDS velk_bench_vehicle_sim velk_bench_vehicle_sim_wasm
  USES_TERMINAL)
