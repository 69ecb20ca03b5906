# The script machine against Lua 5.4 (see java_vm_bench.cpp and README.md).
add_executable(velk_bench_java_vm ${CMAKE_CURRENT_LIST_DIR}/java_vm_bench.cpp)
target_compile_options(velk_bench_java_vm PRIVATE ${VELK_WARNINGS})
target_link_libraries(velk_bench_java_vm PRIVATE velk_java)
