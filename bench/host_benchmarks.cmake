# Host benchmarks: the catalogue route against find, the file route against cat.
foreach(name catalogue file_route)
  add_executable(velk_bench_${name} ${CMAKE_CURRENT_LIST_DIR}/host_${name}_bench.cpp)
  target_compile_options(velk_bench_${name} PRIVATE ${VELK_WARNINGS})
  target_link_libraries(velk_bench_${name} PRIVATE velk_host_core)
endforeach()
