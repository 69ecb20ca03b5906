/*
 * Checks the tree decoder against classes built with the test writer and read back: operands
 * decoded per opcode, jump bounds, names for unknown tags, basic blocks with the text listing, and
 * number text. Where a raw value is a constant pool index chosen by the writer, the expected text
 * takes it from the decoded instruction instead of fixing a number.
 */
#include "engine/script/tufa/tufa_tree.h"

#include <gtest/gtest.h>

#include "engine/script/tufa/tufa_test_support.h"

namespace velk::tufa {
namespace {

using namespace testing;

TEST(TufaTree, DecodesOperandsByOpcode) {
    TufaClassWriter writer("game.Ops");
    TufaTree& tree = writer.newTree();
    tree.line(7).type("I").str("text").floatValue(0.5f).intValue(-3).expr(Tag::Literal).rid("system.rpk", 26);
    tree.classNode("game.Car").method("game.Car", "go", "()V").pushInt(-1).local(4).op(Op::Path, 2);
    // The jump is instruction 13, so -2 lands on 11; the case is instruction 14, so +2 lands on
    // 16, the instruction count, which is accepted as the end of the tree.
    tree.jumpTo(Op::Jump, -2).jumpTo(Op::Case, 2).op(Op::Ret);
    const TufaClass tufa = readOne(writer.write());
    const DecodedTree decoded = decodeTree(tufa, 0).value();

    EXPECT_EQ(decoded.className, "game.Ops");
    EXPECT_EQ(decoded.methodName, "tree0");
    EXPECT_EQ(decoded.descriptor, "");
    std::vector<std::string> lines;
    for (const DecodedInstruction& i : decoded.instructions) {
        lines.push_back(std::format("{} [{}] {}{}", i.name, i.hasImmediate ? std::to_string(i.raw) : "-",
                                    operandText(i.operand), i.target ? std::format(" -> {}", *i.target) : ""));
    }
    // The float's raw immediate is its bit pattern, while its operand prints the value.
    const std::uint32_t half = std::bit_cast<std::uint32_t>(0.5f);
    // Negative immediates show their raw as the unsigned 32-bit word: -3 is 4294967293 and -1 is
    // 4294967295.
    const std::vector<std::string> expected = {
        std::format("type [{}] I", decoded.instructions[0].raw),
        std::format("str [{}] text", decoded.instructions[1].raw),
        "expr literal [28] 28",
        std::format("float [{}] 0.5", half),
        "expr literal [28] 28",
        "int [4294967293] -3",
        "expr literal [28] 28",
        std::format("rid [{}] {{\"pack\":\"system.rpk\",\"id\":26}}", decoded.instructions[7].raw),
        std::format("class [{}] game.Car", decoded.instructions[8].raw),
        std::format("method [{}] {{\"owner\":\"game.Car\",\"name\":\"go\",\"descriptor\":\"()V\"}}",
                    decoded.instructions[9].raw),
        "push_int [4294967295] -1",
        "local [4] 4",
        "path [2] 2",
        "jump [4294967294] -2 -> 11",
        "case [2] 2 -> 16",
        "ret [-] ",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(decoded.instructions[3].line, 7);
}

TEST(TufaTree, JumpsMustStayInsideTheTree) {
    TufaClassWriter writer("game.J");
    writer.newTree().op(Op::Ret).jumpTo(Op::JumpFalse, 2);  // index 1 + 2 = 3 > count 2
    writer.newTree().jumpTo(Op::Jump, 1);                     // the count itself is the end: fine
    writer.newTree().op(Op::Ret).jumpTo(Op::Jump, -2);
    const TufaClass tufa = readOne(writer.write());
    // The message names the class and the passed method name; the failing jump is instruction 1.
    EXPECT_EQ(decodeTree(tufa, 0, "run").error().message(), "game.J.run: jump 1 leaves tree");
    EXPECT_TRUE(decodeTree(tufa, 1).has_value());
    // Without a name the default tree2 appears in the message; 1 - 2 falls below zero and is
    // rejected like a target past the end.
    EXPECT_EQ(decodeTree(tufa, 2).error().message(), "game.J.tree2: jump 1 leaves tree");
}

TEST(TufaTree, UnknownTagsPrintByNumber) {
    TufaClassWriter writer("game.T");
    // Tags 12 and 35 have names; 200 has none and prints as "tag" plus its number.
    writer.newTree().op(Op::Expr, 12).op(Op::Stmt, 200).op(Op::Stmt, 35);
    const DecodedTree decoded = decodeTree(readOne(writer.write()), 0).value();
    EXPECT_EQ(decoded.instructions[0].name, "expr unused");
    EXPECT_EQ(decoded.instructions[1].name, "stmt tag200");
    EXPECT_EQ(decoded.instructions[2].name, "stmt assign");
}

TEST(TufaTree, BlocksAndListing) {
    TufaClassWriter writer("game.L");
    TufaTree& tree = writer.newTree();
    auto otherwise = tree.label();
    auto end = tree.label();
    // Instructions are 0 local, 1 jump_false, 2 to 4 the literal, int and ret_value, 5 the jump, 6
    // end, so otherwise is 5 and end is 6, giving the offsets 4 and 1 seen in the listing.
    tree.line(3).local(0).jump(Op::JumpFalse, otherwise);
    tree.line(4).intValue(1).op(Op::RetValue);
    tree.line(5).place(otherwise).jump(Op::Jump, end);
    tree.line(6).place(end).op(Op::End);
    writer.staticMethods.push_back({kStatic, "pick", "(Z)I", 0});
    const TufaClass tufa = readOne(writer.write());
    const DecodedTree decoded = decodeTree(tufa, 0, "pick", "(Z)I").value();

    ASSERT_EQ(decoded.blocks.size(), 4u);
    // A conditional block lists its jump target before its fall-through: B0 goes to B2 at
    // instruction 5, then B1 at instruction 2.
    EXPECT_EQ(decoded.blocks[0].successors, (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(decoded.blocks[2].successors, (std::vector<std::uint32_t>{3}));
    // B1 ends in ret_value and so has no successor, which leaves B2's jump as B3's only way in and
    // B0 as B2's only predecessor.
    EXPECT_EQ(decoded.blocks[3].predecessors, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(decoded.blocks[2].predecessors, (std::vector<std::uint32_t>{0}));
    // Block ranges print with exclusive ends, and a label line appears before the first
    // instruction of each block.
    EXPECT_EQ(listTree(decoded),
              "game.L.pick(Z)I / TREE 0\n"
              "  B0: L0..L2 -> B2, B1\n"
              "  B1: L2..L5 -> exit\n"
              "  B2: L5..L6 -> B3\n"
              "  B3: L6..L7 -> exit\n"
              "L0:\n"
              "     0  src:   3  local 0\n"
              "     1  src:   3  jump_false 4 -> L5\n"
              "L2:\n"
              "     2  src:   4  expr literal 28\n"
              "     3  src:   4  int 1\n"
              "     4  src:   4  ret_value\n"
              "L5:\n"
              "     5  src:   5  jump 1 -> L6\n"
              "L6:\n"
              "     6  src:   6  end\n");
}

TEST(TufaTree, NumbersPrintAsScriptEnginesPrintThem) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "0.5"},          {2, "2"},           {-0.0, "0"},     {1e21, "1e+21"},   {1e-7, "1e-7"},
        {123456789012345680000.0, "123456789012345680000"}, {0.000001, "0.000001"},
        {double(0.1f), "0.10000000149011612"}, {-1.5, "-1.5"}, {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(numberText(value), text) << text;
}

}  // namespace
}  // namespace velk::tufa
