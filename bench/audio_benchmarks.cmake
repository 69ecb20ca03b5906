# The audio rules' update per frame (see audio_bench.cpp and README.md),
# natively and as a wasm32-wasi command module under Node's WASI;
# run_bench_audio runs both side by side.
add_executable(velk_bench_audio ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp)
target_compile_options(velk_bench_audio PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_audio PRIVATE velk_audio)

include(ExternalProject)
set(VELK_AUDIO_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/audio_wasm/velk-bench-audio.wasm)
ExternalProject_Add(velk_bench_audio_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/audio_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/audio_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_AUDIO_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_audio
  COMMAND velk_bench_audio
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_AUDIO_BENCH_WASM}
  DEPENDS velk_bench_audio velk_bench_audio_wasm
  USES_TERMINAL)
