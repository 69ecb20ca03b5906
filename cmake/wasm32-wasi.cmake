# The engine core for the web view: clang-19 with Debian's wasi-libc and the
# wasm32 builds of libc++ and libc++abi (no exception support, hence
# -fno-exceptions everywhere in the core).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(VELK_WASM ON)

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++ -fno-exceptions")
# A reactor module: _initialize runs the static constructors, there is no main.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++ -mexec-model=reactor -fuse-ld=lld")

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
