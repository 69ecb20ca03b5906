# The script machine against Lua 5.4 (see java_vm_bench.cpp and README.md).
add_executable(velk_bench_java_vm ${CMAKE_CURRENT_LIST_DIR}/java_vm_bench.cpp)
target_compile_options(velk_bench_java_vm PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_java_vm PRIVATE velk_script velk_natives velk_java)

# The same program as a wasm32-wasi command module under Node's WASI;
# run_bench_java_vm runs both, the native one first (with Lua).
include(ExternalProject)
set(VELK_JAVA_VM_BENCH_WASM ${CMAKE_CURRENT_BINARY_DIR}/java_vm_wasm/velk-bench-java-vm.wasm)
ExternalProject_Add(velk_bench_java_vm_wasm
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/java_vm_wasm
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DVELK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DVELK_BINARY_DIR=${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELK_JAVA_VM_BENCH_WASM}
  EXCLUDE_FROM_ALL ON)

add_custom_target(run_bench_java_vm
  COMMAND velk_bench_java_vm
  COMMAND node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/java_vm_wasm/run.mjs ${VELK_JAVA_VM_BENCH_WASM}
  DEPENDS velk_bench_java_vm velk_bench_java_vm_wasm
  USES_TERMINAL)

# Peak memory of scripts that make cyclic garbage, with and without the
# cycle collector (see java_gc_memory_bench.cpp and README.md).
add_executable(velk_bench_java_gc_memory ${CMAKE_CURRENT_LIST_DIR}/java_gc_memory_bench.cpp)
target_compile_options(velk_bench_java_gc_memory PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_java_gc_memory PRIVATE velk_script velk_natives velk_java)
