# velk-tool on 64 MiB inputs as whole processes against cat of the same files.
add_executable(velk_bench_tool_read ${CMAKE_CURRENT_LIST_DIR}/tool_read_bench.cpp)
target_compile_options(velk_bench_tool_read PRIVATE ${VELK_WARNINGS})
target_compile_definitions(velk_bench_tool_read PRIVATE VELK_TOOL_PATH="$<TARGET_FILE:velk-tool>")
target_link_libraries(velk_bench_tool_read PRIVATE velk_formats velk_data)
add_dependencies(velk_bench_tool_read velk-tool)

# The game's start-up through velk-tool run against cat of the files it reads.
add_executable(velk_bench_game_startup ${CMAKE_CURRENT_LIST_DIR}/game_startup_bench.cpp)
target_compile_options(velk_bench_game_startup PRIVATE ${VELK_WARNINGS})
target_compile_definitions(velk_bench_game_startup PRIVATE VELK_TOOL_PATH="$<TARGET_FILE:velk-tool>"
                           VELK_DEMO_GAME_PATH="${VELK_DEMO_GAME}")
target_link_libraries(velk_bench_game_startup PRIVATE velk_game velk_tool_commands)
add_dependencies(velk_bench_game_startup velk-tool demo_game)
