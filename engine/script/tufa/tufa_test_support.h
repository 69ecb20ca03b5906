// Helpers shared by the tests of compiled classes: write a class with the
// forge's TUFA writer, read it back and decompile it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/java/java_parser.h"
#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_reader.h"
#include "engine/script/tufa/tufa_writer.h"

namespace velk::tufa::testing {


inline TufaClass readOne(const ByteVector& bytes) {
    auto classes = readTufaFile(bytes);
    EXPECT_TRUE(classes.has_value()) << (classes ? "" : classes.error().message());
    if (!classes || classes->size() != 1) return {};
    return std::move(classes->front());
}

// Decompiled text is read by the Java front end: every decompiled fixture
// must parse to the class it came from, with all its members.
inline void expectParses(const DecompiledClass& decompiled, const TufaClass& tufa) {
    const auto program = java::parseJava(decompiled.source);
    ASSERT_TRUE(program.has_value()) << program.error().message() << "\n" << decompiled.source;
    ASSERT_EQ(program->classes.size(), 1u);
    EXPECT_EQ(program->classes[0].fullName, decompiled.name);
    EXPECT_EQ(program->classes[0].isInterface, tufa.isInterface);
    EXPECT_EQ(program->classes[0].members.size(), tufa.staticFields.size() + tufa.instanceFields.size() +
                                                      tufa.staticMethods.size() + tufa.instanceMethods.size());
}

inline DecompiledClass decompile(TufaClassWriter& writer) {
    const TufaClass tufa = readOne(writer.write());
    auto result = decompileClass(tufa);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
    if (!result) return DecompiledClass();
    expectParses(*result, tufa);
    return std::move(*result);
}

// The error of reading bytes that must not read.
inline std::string readError(const ByteVector& bytes) {
    const auto classes = readTufaFile(bytes);
    return classes ? "(read)" : classes.error().message();
}

// A class "game.Demo" with one method whose body is the tree the test builds.
struct MethodFixture {
    explicit MethodFixture(std::string descriptor = "()V", std::uint32_t flags = velk::tufa::kPublicStatic,
                           std::string name = "run")
        : tree(writer.newTree()) {
        velk::tufa::TufaMemberEntry method{flags, std::move(name), std::move(descriptor), writer.lastTree(), 8};
        if (flags & kStatic) {
            writer.staticMethods.push_back(method);
        } else {
            writer.instanceMethods.push_back(method);
        }
    }

    // The statements of the method as written (each line with its indentation).
    std::string body() {
        const DecompiledClass decompiled = decompile(writer);
        const std::string& source = decompiled.source;
        const std::size_t open = source.find(") {\n");
        const std::size_t close = source.rfind("    }\n");
        if (open == std::string::npos || close == std::string::npos || close < open) return source;
        return source.substr(open + 4, close - open - 4);
    }

    std::vector<std::string> diagnostics() { return decompile(writer).diagnostics; }

    TufaClassWriter writer{"game.Demo"};
    TufaTree& tree;
};

}  // namespace velk::tufa::testing
