// The script machine against Lua 5.4: small programs (recursive fib, a
// nested arithmetic loop, string concatenation, object field updates, virtual
// method calls; and through the game's class runtime: virtual calls, calls
// of an overloaded method, field access on objects, native calls), each
// written in the scripts' Java dialect and as the equivalent Lua program,
// timed side by side in one run. Our side runs on the machine natively, with
// the small single-file host or (programs marked "rt-") the class runtime
// with the engine's natives; the Lua side runs in
// Debian's lua5.4 (each Lua program times its own work with os.clock, so
// interpreter start-up is not counted). Both print the same result, which is
// checked. Times are processor seconds, best of N rounds.
//   velk_bench_java_vm [ROUNDS] [LUA] [PROGRAM]   (PROGRAM: run only that one, as when profiling)
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#if !defined(__wasi__)
#include <unistd.h>
#endif

#include "bench/process_clock.h"
#include "engine/script/java/java_simple_host.h"
#include "engine/script/java_runtime.h"
#include "engine/script/natives/language_natives.h"

namespace {

struct Program {
    const char* name;
    const char* java;  // class Bench with static int run()
    const char* lua;   // sets `result`
    bool classRuntime = false;
};

const char* const kVirtualJava = R"(
class Shape { int size; int area() { return 0; } }
class Square extends Shape { Square(int s) { size = s; } int area() { return size * size; } }
class Rect extends Shape { int w; Rect(int a, int b) { size = a; w = b; } int area() { return size * w; } }
class Bench {
    static int run() {
        Shape a = new Square(3);
        Shape b = new Rect(2, 5);
        int total = 0;
        for (int i = 0; i < 1000000; i++) {
            Shape s = i % 2 == 0 ? a : b;
            total = (total + s.area()) % 1000003;
        }
        return total;
    }
})";
const char* const kVirtualLua = R"(
local Shape = {}
Shape.__index = Shape
function Shape:area() return 0 end
local Square = setmetatable({}, {__index = Shape})
Square.__index = Square
function Square.new(s) return setmetatable({size = s}, Square) end
function Square:area() return self.size * self.size end
local Rect = setmetatable({}, {__index = Shape})
Rect.__index = Rect
function Rect.new(a, b) return setmetatable({size = a, w = b}, Rect) end
function Rect:area() return self.size * self.w end
local a = Square.new(3)
local b = Rect.new(2, 5)
local total = 0
for i = 0, 999999 do
  local s
  if i % 2 == 0 then s = a else s = b end
  total = (total + s:area()) % 1000003
end
result = total)";
const char* const kFieldsJava = R"(
class Point { int x; int y; }
class Bench {
    static int run() {
        Point p = new Point();
        for (int i = 0; i < 2000000; i++) {
            p.x = (p.x + i) % 1000;
            p.y = (p.y + p.x) % 1000003;
        }
        return p.y;
    }
})";
const char* const kFieldsLua = R"(
local p = {x = 0, y = 0}
for i = 0, 1999999 do
  p.x = (p.x + i) % 1000
  p.y = (p.y + p.x) % 1000003
end
result = p.y)";

const Program kPrograms[] = {
    {"fib", R"(
class Bench {
    static int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
    static int run() { return fib(30); }
})",
     R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
result = fib(30))"},
    {"loop", R"(
class Bench {
    static int run() {
        int s = 0;
        for (int i = 0; i < 3000; i++) {
            for (int j = 0; j < 1000; j++) { s = (s + i * j + 7) % 1000003; }
        }
        return s;
    }
})",
     R"(
local s = 0
for i = 0, 2999 do
  for j = 0, 999 do s = (s + i * j + 7) % 1000003 end
end
result = s)"},
    {"concat", R"(
class Bench {
    static int run() {
        String s = "";
        int total = 0;
        for (int i = 0; i < 300000; i++) {
            s = s + "ab" + i;
            if (i % 100 == 99) { total += s.length(); s = ""; }
        }
        return total;
    }
})",
     R"(
local s = ""
local total = 0
for i = 0, 299999 do
  s = s .. "ab" .. i
  if i % 100 == 99 then total = total + #s; s = "" end
end
result = total)"},
    {"fields", kFieldsJava, kFieldsLua},
    {"virtual", kVirtualJava, kVirtualLua},
    {"rt-virt", kVirtualJava, kVirtualLua, true},
    {"rt-field", kFieldsJava, kFieldsLua, true},
    {"rt-over", R"(
class Bench {
    static int f(int x) { return x % 7; }
    static int f(float x) { return 100; }
    static int f(String x) { return 1000; }
    static int run() {
        int total = 0;
        for (int i = 0; i < 1000000; i++) { total = (total + f(i)) % 1000003; }
        return total;
    }
})",
     R"(
local function f(x) return x % 7 end
local total = 0
for i = 0, 999999 do total = (total + f(i)) % 1000003 end
result = total)",
     true},
    {"rt-native", R"(
class Bench {
    static int run() {
        int total = 0;
        for (int i = 0; i < 1000000; i++) { total = (total + Math.abs(i - 500000)) % 1000003; }
        return total;
    }
})",
     R"(
local abs = math.abs
local total = 0
for i = 0, 999999 do total = (total + abs(i - 500000)) % 1000003 end
result = total)",
     true},
};

// The program loaded on the machine, ready to run.
struct Ours {
    velk::java::SimpleJavaHost host;
    std::unique_ptr<velk::script::JavaRuntime> runtime;

    bool load(const Program& program) {
        if (program.classRuntime) {
            runtime = std::make_unique<velk::script::JavaRuntime>(velk::script::gameRuntimeOptions(nullptr));
            auto ready = velk::script::registerLanguageNatives(runtime->natives(), runtime->environment());
            if (ready) ready = runtime->addSource("Bench.java", program.java);
            if (!ready) {
                std::fprintf(stderr, "%s: %s\n", program.name, ready.error().message().c_str());
                return false;
            }
            return true;
        }
        host.registerNative("String", "length", [](velk::java::JavaContext&, const velk::java::JavaValue& receiver,
                                                   std::span<const velk::java::JavaValue>) {
            return velk::java::HostResult::value(velk::java::JavaValue::integer(std::int32_t(receiver.text().size())));
        });
        if (auto loaded = host.load(program.java); !loaded) {
            std::fprintf(stderr, "%s: %s\n", program.name, loaded.error().message().c_str());
            return false;
        }
        return true;
    }

    // One timed run; false on a failure.
    bool run(const Program& program, double& took, std::string& result) {
        const double start = cpuSeconds();
        auto value = runtime ? runtime->invoke(velk::java::JavaValue::classValue(velk::java::intern("Bench")), "run", {})
                             : host.runStatic("Bench", "run");
        took = cpuSeconds() - start;
        if (!value) {
            std::fprintf(stderr, "%s: %s\n", program.name, value.error().message().c_str());
            return false;
        }
        result = velk::java::concatText(*value);
        return true;
    }
};

#if !defined(__wasi__)
// The Lua program in a temporary file, run as a whole lua5.4 process that
// reports the processor time of its work.
struct Theirs {
    std::string path;

    bool write(const Program& program) {
        char name[] = "/tmp/velk-bench-XXXXXX.lua";
        const int fd = mkstemps(name, 4);
        if (fd < 0) return false;
        close(fd);
        path = name;
        std::ofstream out(path);
        out << "local clock = os.clock\nlocal start = clock()\n"
            << program.lua << "\nio.write(string.format('%.6f %s\\n', clock() - start, tostring(result)))\n";
        return bool(out);
    }
    ~Theirs() {
        if (!path.empty()) std::remove(path.c_str());
    }

    bool run(const std::string& lua, double& took, std::string& result) {
        const std::string command = lua + " " + path;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return false;
        char line[256] = {};
        char value[128] = {};
        const bool ok = std::fgets(line, sizeof line, pipe) && std::sscanf(line, "%lf %127s", &took, value) == 2;
        pclose(pipe);
        result = value;
        return ok;
    }
};
#endif

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string lua = argc > 2 ? argv[2] : "lua5.4";
    const std::string only = argc > 3 ? argv[3] : "";
#if defined(__wasi__)
    (void)lua;
    std::printf("%-8s %12s  %s\n", "program", "velk wasm (s)", "result");
    for (const Program& program : kPrograms) {
        if (!only.empty() && only != program.name) continue;
        Ours ours;
        if (!ours.load(program)) return 1;
        double best = 1e9, took = 0;
        std::string result;
        for (int round = 0; round < rounds; ++round) {
            if (!ours.run(program, took, result)) return 1;
            best = std::min(best, took);
        }
        std::printf("%-8s %12.4f  %s\n", program.name, best, result.c_str());
    }
    return 0;
#else
    std::printf("%-8s %12s %12s %8s  %s\n", "program", "velk (s)", "lua5.4 (s)", "ratio", "result");
    int failures = 0;
    for (const Program& program : kPrograms) {
        if (!only.empty() && only != program.name) continue;
        Ours ours;
        Theirs theirs;
        if (!ours.load(program) || !theirs.write(program)) {
            ++failures;
            continue;
        }
        // Rounds alternate between the two, so both meet the same neighbours.
        double bestOurs = 1e9, bestTheirs = 1e9, took = 0;
        std::string ourResult, luaResult;
        bool ok = true;
        for (int round = 0; round < rounds && ok; ++round) {
            ok = ours.run(program, took, ourResult);
            bestOurs = std::min(bestOurs, took);
            if (ok && !theirs.run(lua, took, luaResult)) {
                std::printf("%-8s %12.4f %12s %8s  %s (%s did not run)\n", program.name, bestOurs, "-", "-",
                            ourResult.c_str(), lua.c_str());
                ok = false;
            }
            bestTheirs = std::min(bestTheirs, took);
        }
        if (!ok) {
            ++failures;
            continue;
        }
        const bool same = ourResult == luaResult;
        std::printf("%-8s %12.4f %12.4f %7.2fx  %s%s\n", program.name, bestOurs, bestTheirs, bestOurs / bestTheirs,
                    ourResult.c_str(), same ? "" : (" (lua5.4: " + luaResult + ")").c_str());
        if (!same) ++failures;
    }
    return failures ? 1 : 0;
#endif
}
