# The OSD's 50 ms sync with 2,000 elements (see osd_sync_bench.cpp and README.md).
add_executable(velk_bench_osd_sync ${CMAKE_CURRENT_LIST_DIR}/osd_sync_bench.cpp)
target_compile_options(velk_bench_osd_sync PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_osd_sync PRIVATE velk_ui)

# The same program as a wasm32-wasi command module under Node's WASI;
# run_bench_osd_sync runs both.
include(ExternalProject)
set(VELK_OSD_SYNC_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/osd_sync_wasm/velk-bench-osd-sync.wasm)
ExternalProject_Add(velk_bench_osd_sync_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/osd_sync_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/osd_sync_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_OSD_SYNC_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_osd_sync
  COMMAND velk_bench_osd_sync
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_OSD_SYNC_BENCH_WASM}
  DEPENDS velk_bench_osd_sync velk_bench_osd_sync_wasm
  USES_TERMINAL)
