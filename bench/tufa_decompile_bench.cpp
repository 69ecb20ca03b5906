// Decompiling a generated compiled-script file of 200 classes with 20
// methods each: reading the file and rebuilding every class's source, in
// classes per second. The same program is built natively and for
// wasm32-wasi (bench/tufa_wasm), and run_bench_tufa_decompile runs both side
// by side.
//   velk_bench_tufa_decompile [ROUNDS]
//   velk_bench_tufa_decompile --write FILE     (the generated file, for velk-tool)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <format>
#include <string>
#include <string_view>

#include "engine/abi/program_entry.h"
#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_reader.h"
#include "engine/script/tufa/tufa_writer.h"

namespace {

using namespace velk;
using namespace velk::tufa;
using tufa::kAbstract;
using tufa::kPublic;
using tufa::kStatic;

constexpr int kClasses = 200;
constexpr int kMethods = 20;

TufaTree& callStatement(TufaTree& t, std::string_view owner, std::string_view name) {
    return t.local(1).pushInt(1).op(Op::Call).op(Op::Path, 2).classNode(owner).method(owner, name, "(I)V").stmt(Tag::Call);
}

// One method body with the statement forms a game script uses: declarations,
// calls, if/else, a while loop with a short-circuit break, a switch, a
// do-while and a return.
void writeMethod(TufaTree& t, int classIndex, int methodIndex) {
    const std::string util = std::format("game.util.Helper{}", classIndex % 7);
    // int local3 = (arg1 * k);
    t.line(10).local(1).intValue(methodIndex + 2).expr(Tag::Mul).op(Op::Declare, 3).type("I").op(Op::Init).stmt(Tag::Assign);
    // if ((local3 > 10)) { Helper.log(arg1); } else { local3 += 1; }
    auto otherwise = t.label();
    auto joined = t.label();
    t.line(11).local(3).intValue(10).expr(Tag::Gt).jump(Op::JumpFalse, otherwise);
    callStatement(t, util, "log").jump(Op::Jump, joined).place(otherwise);
    t.intValue(1).local(3).stmt(Tag::AddAssign).place(joined);
    // while ((local3 < 100)) { local3 = (local3 + arg0); if (((local3 == 7) && this.ready)) { break; } }
    auto header = t.label();
    auto exit = t.label();
    auto keepGoing = t.label();
    auto shortEnd = t.label();
    t.line(12).place(header).local(3).intValue(100).expr(Tag::Lt).jump(Op::JumpFalse, exit);
    t.local(3).local(2).expr(Tag::Add).local(3).stmt(Tag::Assign);
    t.local(3).intValue(7).expr(Tag::Eq).op(Op::AndTest).jump(Op::Jump, shortEnd);
    t.local(0).getField("ready").expr(Tag::Land).place(shortEnd).jump(Op::JumpFalse, keepGoing);
    t.jump(Op::Jump, exit).place(keepGoing).jump(Op::Jump, header).place(exit);
    // switch (arg0) { case 1: a(); break; case 2: b(); default: c(); }
    auto one = t.label();
    auto two = t.label();
    auto fallback = t.label();
    auto end = t.label();
    t.line(13).local(2).intValue(1).jump(Op::Case, one).intValue(2).jump(Op::Case, two).op(Op::Pop).jump(Op::Jump, fallback);
    t.place(one);
    callStatement(t, util, "first").jump(Op::Jump, end).place(two);
    callStatement(t, util, "second").place(fallback);
    t.strValue("fallback").pushInt(1).local(0).callOn("say").stmt(Tag::Call).place(end);
    // do { local3--; } while ((local3 > 0));
    auto top = t.label();
    t.line(14).place(top).local(3).stmt(Tag::PostDec).local(3).intValue(0).expr(Tag::Gt).jump(Op::JumpTrue, top);
    // return ((float) local3 * 0.5);
    t.line(15).local(3).expr(Tag::Cast).type("F").floatValue(0.5f).expr(Tag::Mul).op(Op::RetValue).op(Op::Release, 3);
}

ByteVector generateFile() {
    ByteVector file;
    for (int c = 0; c < kClasses; ++c) {
        TufaClassWriter writer(std::format("game.scripts.pack{}.Script{}", c % 10, c), "game.scripts.Base");
        writer.interfaces = {"game.scripts.Tickable"};
        writer.newTree().intValue(c).op(Op::End);
        writer.staticFields.push_back({kPublic | kStatic, "ID", "I", writer.lastTree()});
        writer.instanceFields.push_back({kPublic, "ready", "Z", tufa::kNone});
        writer.instanceFields.push_back({0, "speed", "F", tufa::kNone});
        for (int m = 0; m < kMethods; ++m) {
            writeMethod(writer.newTree(), c, m);
            writer.instanceMethods.push_back({kPublic, std::format("step{}", m), "(II)F", writer.lastTree(), 4});
        }
        writer.instanceMethods.push_back({kPublic | kAbstract, "tick", "()V", tufa::kNone});
        const ByteVector record = writer.write();
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// Reads and decompiles the whole file; returns the characters of source
// written, or -1 when anything failed.
long decompileAll(const ByteVector& file) {
    const auto classes = tufa::readTufaFile(file);
    if (!classes || classes->size() != kClasses) return -1;
    long characters = 0;
    for (const tufa::TufaClass& each : *classes) {
        const auto decompiled = tufa::decompileClass(each);
        if (!decompiled || !decompiled->diagnostics.empty()) return -1;
        characters += static_cast<long>(decompiled->source.size());
    }
    return characters;
}

}  // namespace

int main(int argc, char** argv) {
    const ByteVector file = generateFile();
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "Cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    long characters = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        characters = decompileAll(file);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (characters < 0) {
            std::fprintf(stderr, "decompilation failed\n");
            return 1;
        }
        best = std::min(best, seconds);
    }
    std::printf("%-12s %d classes x %d methods, %zu bytes -> %ld characters of source; best of %d rounds: %.1f ms, %.0f classes/s\n",
                velk::abi::kTargetName, kClasses, kMethods, file.size(), characters, rounds, best * 1000, kClasses / best);
    return 0;
}
