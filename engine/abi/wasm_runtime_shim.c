/* Runtime pieces that clang's wasm32-wasi builtins reference but wasi-libc
 * does not define. The module runs in the web view's sandbox, so a stack
 * canary failure simply traps. */
#include <stdint.h>

uintptr_t __stack_chk_guard = 0x5e1c0b17u;

__attribute__((noreturn)) void __stack_chk_fail(void) { __builtin_trap(); }
