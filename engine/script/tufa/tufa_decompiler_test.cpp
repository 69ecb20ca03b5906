/*
 * Tests how compiled classes turn into source text. Each test builds trees with TufaTree helpers,
 * either through a TufaClassWriter or a MethodFixture, then compares the produced text, the
 * diagnostics or the error message exactly. The tests cover the class skeleton and imports, slot
 * naming, expressions and literal formats, and the recovery of if/else, while, do-while and switch
 * from jumps. They also cover failure messages with their fallback output, field initializers, and
 * the limits on nesting depth and tree length.
 */
#include "engine/script/tufa/tufa_decompiler.h"

#include <gtest/gtest.h>

#include "engine/script/tufa/tufa_test_support.h"

namespace velk::tufa {
namespace {

using namespace testing;

// The expected text shows that imports come out as one wildcard per foreign package. Classes from
// the class's own package and from java.lang need no import line.
TEST(TufaDecompiler, WritesTheClassSkeletonInOrder) {
    TufaClassWriter writer("game.cars.Demo", "game.Base");
    writer.interfaces = {"game.cars.Drivable", "java.lang.Runnable"};
    writer.staticFields.push_back({kPublic | kStatic | kFinal, "LIMIT", "I", tufa::kNone});
    // A field with no tree gets no initializer. Flags of 0, as on wheels below, print no modifiers
    // at all.
    writer.instanceFields.push_back({kPrivate, "owner", "Ljava/game/Player;", tufa::kNone});
    writer.instanceFields.push_back({0, "wheels", "[Lgame/cars/Wheel;", tufa::kNone});
    // Native and abstract methods end at ";" with no body. Neither adds an entry to intermediate.
    writer.staticMethods.push_back({kPublic | kStatic | kNative, "tick", "(F)V", tufa::kNone});
    writer.instanceMethods.push_back({kPublic | kAbstract, "speed", "()F", tufa::kNone});
    TufaTree& ctor = writer.newTree();
    // pushInt(0) is the argument count of the super call; the "invalid argument count" cases below
    // show that pushInt carries this count.
    ctor.pushInt(0).op(Op::SuperInit).op(Op::Ret);
    writer.instanceMethods.push_back({kPublic, "<init>", "(ILjava/lang/String;)V", writer.lastTree()});

    const DecompiledClass decompiled = decompile(writer);
    EXPECT_EQ(decompiled.source,
              "package game.cars;\n"
              "\n"
              "import game.*;\n"
              "import java.game.*;\n"
              "\n"
              "public class Demo extends Base implements Drivable, Runnable {\n"
              "    public static final int LIMIT;\n"
              "    private Player owner;\n"
              "    Wheel[] wheels;\n"
              "\n"
              "    public static native void tick(float arg0);\n"
              "\n"
              "    public abstract float speed();\n"
              "\n"
              "    public Demo(int arg0, String arg1) {\n"
              "        super();\n"
              "    }\n"
              "\n"
              "}\n");
    // Only the constructor has a decoded body, so intermediate holds exactly one tree.
    EXPECT_TRUE(decompiled.diagnostics.empty());
    ASSERT_EQ(decompiled.intermediate.size(), 1u);
    EXPECT_EQ(decompiled.intermediate[0].methodName, "<init>");
}

}  // namespace
}  // namespace velk::tufa

namespace velk::tufa {
namespace {

using namespace testing;

// A call statement "{name}();": four instructions.
TufaTree& callStatement(TufaTree& tree, std::string_view name) {
    // pushInt(0) is the argument count, Call and name give the callee, and stmt(Tag::Call) turns
    // the call into a statement "name();".
    return tree.pushInt(0).op(Op::Call).name(name).stmt(Tag::Call);
}

// Declare's immediate is the slot. A second declaration of slot 3 while the first is live gets the
// suffix "_2". Once slot 3 is released, later uses of slot 3 print as local3 again. Declare, Init,
// a value and Store form a declaration with an initializer.
TEST(TufaMethod, DeclarationsNameSlotsByDeclarationCount) {
    MethodFixture f;
    f.tree.intValue(0).op(Op::Declare, 3).type("I").op(Op::Init).stmt(Tag::Assign);  // int local3 = 0;
    f.tree.op(Op::Declare, 3).type("F");                                               // float local3_2;
    f.tree.intValue(1).local(3).stmt(Tag::Assign);                                     // local3_2 = 1;
    f.tree.op(Op::Release, 3);
    f.tree.intValue(2).local(3).stmt(Tag::Assign);  // after the release: local3
    f.tree.op(Op::Declare, 4).type("Ljava/lang/String;").op(Op::Init).strValue("hi").op(Op::Store);
    // A final Ret followed only by releases prints nothing.
    f.tree.op(Op::Ret).op(Op::Release, 4).op(Op::Release, 3);
    EXPECT_EQ(f.body(),
              "        int local3 = 0;\n"
              "        float local3_2;\n"
              "        local3_2 = 1;\n"
              "        local3 = 2;\n"
              "        String local4 = \"hi\";\n");
}

// A value is pushed before its target. In the instance method, slot 0 is this, so slot 2 prints as
// arg0 and slot 3 as a plain local. The static method has no this, so the two parameters take
// slots 1 and 0.
TEST(TufaMethod, ParametersOccupySlotsInReverse) {
    MethodFixture instance("(II)V", kPublic);
    instance.tree.local(2).local(1).stmt(Tag::Assign);  // slot 1 is the second parameter
    instance.tree.local(0).local(3).stmt(Tag::Assign);
    instance.tree.op(Op::Ret);
    EXPECT_EQ(instance.body(),
              "        arg1 = arg0;\n"
              "        local3 = this;\n");

    MethodFixture statics("(IF)V");
    statics.tree.local(0).local(1).stmt(Tag::AddAssign).op(Op::Ret);
    EXPECT_EQ(statics.body(), "        arg0 += arg1;\n");
}

// Exercises the call forms. A Path of two nodes with a class node gives a static call such as
// Util.reset. callOn gives a call on a receiver, callSuper a super call, and New with NewInit a
// constructor call. Field chains with Index build member access and array indexing.
TEST(TufaMethod, CallsFieldsAndObjectCreation) {
    MethodFixture f("(Lgame/Car;)V");
    f.writer.staticFields.push_back({kStatic, "COUNT", "I", tufa::kNone});
    f.writer.instanceFields.push_back({0, "speed", "F", tufa::kNone});
    // Util.reset(1, "a");
    f.tree.intValue(1).strValue("a").pushInt(2).op(Op::Call).op(Op::Path, 2).classNode("game.util.Util")
        .method("game.util.Util", "reset", "(ILjava/lang/String;)V").stmt(Tag::Call);
    // arg0.start(Demo.COUNT);
    f.tree.field("game.Demo", "COUNT", "I").pushInt(1).local(0).callOn("start").stmt(Tag::Call);
    // super.tick();  this(...) and super(...) statements
    f.tree.pushInt(0).callSuper("tick").stmt(Tag::Call);
    // Car local2 = new Car(3);
    f.tree.op(Op::Declare, 2).type("Lgame/Car;").op(Op::Init)
        .expr(Tag::New).type("Lgame/Car;").intValue(3).pushInt(1).op(Op::NewInit).op(Op::Store);
    // this.speed = arg0.wheels[2].grip;
    f.tree.intValue(2).local(0).getField("wheels").op(Op::Index).getField("grip")
        .field("game.Demo", "speed", "F").stmt(Tag::Assign);
    // A field of another class written as a target prints with that class's simple name,
    // Other.buffer.
    f.tree.intValue(4).expr(Tag::NewArray).type("[I").field("game.Other", "buffer", "[I").stmt(Tag::Assign);
    f.tree.local(0).expr(Tag::InstanceOf).classNode("game.Car").local(0).expr(Tag::Cast).type("Lgame/Truck;")
        .stmt(Tag::Eq);
    // An expression discarded by Pop leaves no line in the expected output.
    f.tree.local(0).expr(Tag::InstanceOf).classNode("game.Car").expr(Tag::Lnot).op(Op::Pop);
    // ThisInit with a zero argument count prints as "this();".
    f.tree.pushInt(0).op(Op::ThisInit);
    f.tree.op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        Util.reset(1, \"a\");\n"
              "        arg0.start(Demo.COUNT);\n"
              "        super.tick();\n"
              "        Car local2 = new Car(3);\n"
              "        this.speed = arg0.wheels[2].grip;\n"
              "        Other.buffer = new int[4];\n"
              "        ((arg0 instanceof Car) == ((Truck) arg0));\n"
              "        this();\n");
}

TEST(TufaMethod, OperatorsAndTheirStatementForms) {
    MethodFixture f("(II)I");
    // Binary operands are pushed left operand first. In this static (II) method, slot 1 is arg0
    // and slot 0 is arg1, so local(1).local(0) Sub reads (arg0 - arg1). Every binary result is
    // parenthesized.
    f.tree.local(1).local(0).expr(Tag::Sub).intValue(3).expr(Tag::Mul).op(Op::Declare, 2).type("I").op(Op::Init)
        .stmt(Tag::Assign);                                       // int local2 = ((arg0 - arg1) * 3);
    f.tree.local(2).stmt(Tag::PostInc);                           // local2++;
    f.tree.local(2).stmt(Tag::PreDec);                            // --local2;
    f.tree.local(2).expr(Tag::Neg).local(2).stmt(Tag::Assign);    // local2 = (-(local2));
    f.tree.local(2).stmt(Tag::Bnot);                              // ~(local2);
    // Cond takes condition, then-value and else-value in push order. OrAssign prints as the
    // compound "|=".
    f.tree.local(1).local(0).expr(Tag::Gt).intValue(1).intValue(2).expr(Tag::Cond).local(2).stmt(Tag::OrAssign);
    f.tree.intValue(5).local(2).expr(Tag::Assign).local(1).stmt(Tag::Assign);  // arg0 = (local2 = 5);
    // RetValue turns the last expression into a return statement. PostDec used inside an
    // expression keeps its postfix form.
    f.tree.local(2).expr(Tag::PostDec).local(1).expr(Tag::Shl).op(Op::RetValue);
    EXPECT_EQ(f.body(),
              "        int local2 = ((arg0 - arg1) * 3);\n"
              "        local2++;\n"
              "        --local2;\n"
              "        local2 = (-(local2));\n"
              "        ~(local2);\n"
              "        local2 |= ((arg0 > arg1) ? 1 : 2);\n"
              "        arg0 = (local2 = 5);\n"
              "        return (local2-- << arg0);\n");
}

TEST(TufaMethod, LiteralForms) {
    struct Case {
        const char* what;
        std::function<void(TufaTree&)> build;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"string escapes", [](TufaTree& t) { t.strValue("a\"b\\c\n\t\x01"); }, "\"a\\\"b\\\\c\\n\\t\\u0001\""},
        {"half", [](TufaTree& t) { t.floatValue(0.5f); }, "0.5"},
        {"whole float", [](TufaTree& t) { t.floatValue(2.0f); }, "2.0"},
        {"a tenth as a 32-bit float", [](TufaTree& t) { t.floatValue(0.1f); }, "0.10000000149011612"},
        {"negative whole float", [](TufaTree& t) { t.floatValue(-3.0f); }, "-3.0"},
        {"large whole float", [](TufaTree& t) { t.floatValue(1e22f); }, "9999999778196308000000.0"},
        {"tiny float", [](TufaTree& t) { t.floatValue(1e-7f); }, "1.0000000116860974e-7"},
        {"not a number", [](TufaTree& t) { t.floatValue(std::numeric_limits<float>::quiet_NaN()); }, "(0.0 / 0.0)"},
        {"infinity", [](TufaTree& t) { t.floatValue(std::numeric_limits<float>::infinity()); }, "(1.0 / 0.0)"},
        {"negative int", [](TufaTree& t) { t.intValue(-7); }, "-7"},
        {"null", [](TufaTree& t) { t.nullValue(); }, "null"},
        {"true", [](TufaTree& t) { t.expr(Tag::Literal).op(Op::Bool, 5); }, "true"},
        {"false", [](TufaTree& t) { t.boolValue(false); }, "false"},
        {"resource", [](TufaTree& t) { t.expr(Tag::Literal).rid("system.rpk", 0x1A); }, "system:0x1ar"},
        {"resource path", [](TufaTree& t) { t.expr(Tag::Literal).rid("cars/street\\x.RPK", 42); },
         "cars.street.x:0x2ar"},
    };
    // Each case gets a fresh fixture returning Object, so any literal can be the returned value.
    for (const Case& c : cases) {
        MethodFixture f("()Ljava/lang/Object;");
        c.build(f.tree);
        f.tree.op(Op::RetValue);
        EXPECT_EQ(f.body(), std::format("        return {};\n", c.text)) << c.what;
    }
}

// Each left operand is followed by AndTest or OrTest and a jump past its matching Land or Lor. The
// inner || closes at inner before && closes at outer. Because slots are reversed, local(2) is
// arg0.
TEST(TufaMethod, ShortCircuitOperatorsNest) {
    MethodFixture f("(ZZZ)Z");
    // return (arg0 && (arg1 || arg2));
    auto outer = f.tree.label();
    auto inner = f.tree.label();
    f.tree.local(2).op(Op::AndTest).jump(Op::Jump, outer);
    f.tree.local(1).op(Op::OrTest).jump(Op::Jump, inner).local(0).expr(Tag::Lor).place(inner);
    f.tree.expr(Tag::Land).place(outer).op(Op::RetValue);
    EXPECT_EQ(f.body(), "        return (arg0 && (arg1 || arg2));\n");
}

// A JumpFalse from the loop header to exit, plus a closing backward Jump to the header, make a
// while. A JumpFalse over the then-part, plus a Jump over the else-part, make if/else.
TEST(TufaMethod, IfElseAndWhile) {
    MethodFixture f("(I)V");
    // while ((arg0 > 0)) { if ((arg0 == 1)) { a(); } else { b(); } arg0--; }  if (!(arg0)) { c(); }
    auto header = f.tree.label();
    auto exit = f.tree.label();
    auto otherwise = f.tree.label();
    auto joined = f.tree.label();
    auto after = f.tree.label();
    callStatement(f.tree, "start");
    f.tree.place(header).local(0).intValue(0).expr(Tag::Gt).jump(Op::JumpFalse, exit);
    f.tree.local(0).intValue(1).expr(Tag::Eq).jump(Op::JumpFalse, otherwise);
    callStatement(f.tree, "a").jump(Op::Jump, joined);
    f.tree.place(otherwise);
    callStatement(f.tree, "b");
    f.tree.place(joined).local(0).stmt(Tag::PostDec).jump(Op::Jump, header);
    // A JumpTrue over a block becomes an if with the condition negated, printed as "!(arg0)".
    f.tree.place(exit).local(0).jump(Op::JumpTrue, after);
    callStatement(f.tree, "c");
    f.tree.place(after).op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        start();\n"
              "        while ((arg0 > 0)) {\n"
              "            if ((arg0 == 1)) {\n"
              "                a();\n"
              "            } else {\n"
              "                b();\n"
              "            }\n"
              "            arg0--;\n"
              "        }\n"
              "        if (!(arg0)) {\n"
              "            c();\n"
              "        }\n");
}

// Both declarations belong to the if block. After the block, slot 1 is named local1 again instead
// of local1_2.
TEST(TufaMethod, LocalNamesDoNotLeakOutOfBranches) {
    MethodFixture f("(Z)V");
    auto skip = f.tree.label();
    f.tree.local(0).jump(Op::JumpFalse, skip);
    f.tree.op(Op::Declare, 1).type("I");  // "int local1;" inside the branch renames slot 1...
    f.tree.op(Op::Declare, 1).type("I");  // ...twice
    f.tree.place(skip).intValue(1).local(1).stmt(Tag::Assign).op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        if (arg0) {\n"
              "            int local1;\n"
              "            int local1_2;\n"
              "        }\n"
              "        local1 = 1;\n");
}

// A backward JumpTrue to the loop top makes a do-while. Inside it, a JumpFalse over a Jump to the
// exit becomes "if (arg0) { break; }". The second loop shows that a backward JumpFalse gives a
// negated condition.
TEST(TufaMethod, DoWhileLoopsWithBreakAndContinue) {
    MethodFixture f("(I)V");
    auto top = f.tree.label();
    auto cont = f.tree.label();
    auto exit = f.tree.label();
    f.tree.place(top);
    f.tree.local(0).jump(Op::JumpFalse, cont).jump(Op::Jump, exit);  // if (arg0) { break; }
    f.tree.place(cont);
    callStatement(f.tree, "step");
    f.tree.local(0).intValue(9).expr(Tag::Lt).jump(Op::JumpTrue, top);
    f.tree.place(exit);
    auto second = f.tree.label();
    f.tree.place(second);
    callStatement(f.tree, "again");
    f.tree.local(0).jump(Op::JumpFalse, second).op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        do {\n"
              "            if (arg0) {\n"
              "                break;\n"
              "            }\n"
              "            step();\n"
              "        } while ((arg0 < 9));\n"
              "        do {\n"
              "            again();\n"
              "        } while (!(arg0));\n");
}

// A backward unconditional Jump to the very first instruction, with a forward jump out of the
// loop, becomes while (true) with a break.
TEST(TufaMethod, EndlessLoopAtTheStartOfAMethod) {
    MethodFixture f("(I)V");
    auto start = f.tree.label();
    auto work = f.tree.label();
    auto exit = f.tree.label();
    f.tree.place(start);
    callStatement(f.tree, "poll");
    f.tree.local(0).jump(Op::JumpFalse, work).jump(Op::Jump, exit).place(work);
    callStatement(f.tree, "work").jump(Op::Jump, start).place(exit);
    callStatement(f.tree, "done").op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        while (true) {\n"
              "            poll();\n"
              "            if (arg0) {\n"
              "                break;\n"
              "            }\n"
              "            work();\n"
              "        }\n"
              "        done();\n");
}

// Inside the loop, an unconditional Jump back to the header becomes continue instead of a nested
// loop.
TEST(TufaMethod, ContinueJumpsToTheLoopHeader) {
    MethodFixture f("(I)V");
    auto header = f.tree.label();
    auto exit = f.tree.label();
    auto work = f.tree.label();
    callStatement(f.tree, "start");
    f.tree.place(header).local(0).jump(Op::JumpFalse, exit);
    f.tree.local(0).intValue(2).expr(Tag::Eq).jump(Op::JumpFalse, work).jump(Op::Jump, header).place(work);
    callStatement(f.tree, "work").jump(Op::Jump, header);
    f.tree.place(exit).op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        start();\n"
              "        while (arg0) {\n"
              "            if ((arg0 == 2)) {\n"
              "                continue;\n"
              "            }\n"
              "            work();\n"
              "        }\n");
}

// The subject is pushed once, then each case value with its Case jump. Pop drops the subject and
// Jump goes to the default group. Cases 1 and 3 share a label, so they share a group. A group
// ending in a Jump to end gets break, and one without that jump falls through.
TEST(TufaMethod, SwitchGroupsWithBreakFallThroughAndDefault) {
    MethodFixture f("(I)V");
    auto one = f.tree.label();
    auto two = f.tree.label();
    auto otherwise = f.tree.label();
    auto end = f.tree.label();
    f.tree.local(0);
    f.tree.intValue(1).jump(Op::Case, one).intValue(2).jump(Op::Case, two).intValue(3).jump(Op::Case, one);
    f.tree.op(Op::Pop).jump(Op::Jump, otherwise);
    f.tree.place(one);
    callStatement(f.tree, "a").jump(Op::Jump, end);
    f.tree.place(two);
    callStatement(f.tree, "b");  // falls through into the default group
    f.tree.place(otherwise);
    callStatement(f.tree, "c");
    f.tree.place(end).op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        switch (arg0) {\n"
              "            case 1:\n"
              "            case 3:\n"
              "                a();\n"
              "                break;\n"
              "            case 2:\n"
              "                b();\n"
              "            default:\n"
              "                c();\n"
              "        }\n");
}

// With no default, the Jump after Pop goes straight to end. The switch closes at its farthest
// break target, so after() is printed outside it.
TEST(TufaMethod, SwitchWithoutDefaultEndsAtItsFarthestBreak) {
    MethodFixture f("(I)V");
    auto one = f.tree.label();
    auto two = f.tree.label();
    auto end = f.tree.label();
    f.tree.local(0).intValue(1).jump(Op::Case, one).intValue(2).jump(Op::Case, two);
    f.tree.op(Op::Pop).jump(Op::Jump, end).place(one);
    callStatement(f.tree, "a").jump(Op::Jump, end).place(two);
    callStatement(f.tree, "b").jump(Op::Jump, end).place(end);
    callStatement(f.tree, "after").op(Op::Ret);
    EXPECT_EQ(f.body(),
              "        switch (arg0) {\n"
              "            case 1:\n"
              "                a();\n"
              "                break;\n"
              "            case 2:\n"
              "                b();\n"
              "                break;\n"
              "        }\n"
              "        after();\n");
}

// A Ret at the very end, even when releases follow it, is dropped. A Ret inside a branch prints as
// "return;". A PushVoid RetValue pair counts as a plain return: it is dropped at the end but
// printed when code follows it.
TEST(TufaMethod, ReturnsBeforeTrailingReleasesAreLeftOut) {
    MethodFixture plain;
    plain.tree.op(Op::Ret).op(Op::Release, 1).op(Op::Release, 2);
    EXPECT_EQ(plain.body(), "");

    MethodFixture early("(Z)V");
    auto skip = early.tree.label();
    early.tree.local(0).jump(Op::JumpFalse, skip).op(Op::Ret).place(skip);
    callStatement(early.tree, "go").op(Op::PushVoid).op(Op::RetValue).op(Op::Release, 0);
    EXPECT_EQ(early.body(),
              "        if (arg0) {\n"
              "            return;\n"
              "        }\n"
              "        go();\n");

    MethodFixture voidInTheMiddle;
    voidInTheMiddle.tree.op(Op::PushVoid).op(Op::RetValue);
    callStatement(voidInTheMiddle.tree, "unreachable").op(Op::Ret);
    EXPECT_EQ(voidInTheMiddle.body(),
              "        return;\n"
              "        unreachable();\n");
}

// The Jump at 0 skips both Ret instructions to reach index 3, which no structure explains, so the
// body fails. The head stays and the comment gives the reason. The listing shows basic blocks with
// their ranges and successors, then each instruction under its label. The int result gets "return
// 0;".
TEST(TufaMethod, UnstructuredJumpLeavesTheMethodIncomplete) {
    MethodFixture f("()I", kPublic | kStatic, "bad");
    auto target = f.tree.label();
    f.tree.jump(Op::Jump, target).op(Op::Ret).op(Op::Ret).place(target).intValue(7).op(Op::RetValue);
    const DecompiledClass decompiled = decompile(f.writer);
    EXPECT_EQ(decompiled.source,
              "package game;\n"
              "\n"
              "public class Demo {\n"
              "    public static int bad() {\n"
              "        /* Decompilation incomplete: game.Demo.bad TREE 0:0: unstructured unconditional jump to 3 */\n"
              "        // game.Demo.bad()I / TREE 0\n"
              "        //   B0: L0..L1 -> B3\n"
              "        //   B1: L1..L2 -> exit\n"
              "        //   B2: L2..L3 -> exit\n"
              "        //   B3: L3..L6 -> exit\n"
              "        // L0:\n"
              "        //      0  src:   1  jump 3 -> L3\n"
              "        // L1:\n"
              "        //      1  src:   1  ret\n"
              "        // L2:\n"
              "        //      2  src:   1  ret\n"
              "        // L3:\n"
              "        //      3  src:   1  expr literal 28\n"
              "        //      4  src:   1  int 7\n"
              "        //      5  src:   1  ret_value\n"
              "        return 0;\n"
              "    }\n"
              "\n"
              "}\n");
    // The diagnostic is exactly the message placed in the comment, without the comment wrapper.
    EXPECT_EQ(decompiled.diagnostics,
              std::vector<std::string>{"game.Demo.bad TREE 0:0: unstructured unconditional jump to 3"});
}

// Unused15 always fails as an unsupported opcode, so every descriptor reaches the fallback. Only
// the part after the listing is compared. The check accepts either of two listing endings before
// the default return, and void gets no return line.
TEST(TufaMethod, DefaultReturnsByResultType) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"()Z", "        return false;\n"},     {"()F", "        return 0.0;\n"},
        {"()D", "        return 0;\n"},         {"()C", "        return 0;\n"},
        {"()J", "        return 0;\n"},         {"()[I", "        return null;\n"},
        {"()Lgame/Car;", "        return null;\n"}, {"()V", ""},
    };
    for (const auto& [descriptor, expected] : cases) {
        MethodFixture f(descriptor);
        f.tree.op(Op::Unused15, 0);
        const std::string body = f.body();
        EXPECT_TRUE(body.ends_with("ret\n" + expected) || body.ends_with("0\n" + expected)) << descriptor << body;
        EXPECT_EQ(f.diagnostics(), std::vector<std::string>{"game.Demo.run TREE 0:0: unsupported opcode unused"});
    }
    // Constructors never get a default return.
    MethodFixture ctor("(I)V", kPublic, "<init>");
    ctor.tree.op(Op::Invalid);
    EXPECT_EQ(ctor.body().find("return"), std::string::npos);
}

// The number after the "TREE 0:" prefix is the index of the instruction where the failure was
// found. local takes one instruction and a literal takes two (expr then value), as the indices
// show.
TEST(TufaMethod, FailureMessages) {
    struct Case {
        const char* what;
        std::function<void(TufaTree&)> build;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"underflow", [](TufaTree& t) { t.stmt(Tag::Call); }, "0: operand stack underflow"},
        {"orphan carrier", [](TufaTree& t) { t.op(Op::Int, 1); }, "0: orphan carrier int"},
        {"declare without type", [](TufaTree& t) { t.op(Op::Declare, 1).op(Op::Ret); },
         "0: declaration missing type carrier"},
        {"unknown tag", [](TufaTree& t) { t.local(0).op(Op::Stmt, 29); }, "1: unsupported expression tag 29"},
        {"tag past the table", [](TufaTree& t) { t.local(0).op(Op::Expr, 99); }, "1: unsupported expression tag 99"},
        {"literal without carrier", [](TufaTree& t) { t.expr(Tag::Literal).local(0); }, "0: expected literal carrier"},
        {"new without type", [](TufaTree& t) { t.expr(Tag::New).local(0); }, "0: new missing type"},
        {"new array without type", [](TufaTree& t) { t.intValue(1).expr(Tag::NewArray); }, "2: new array missing type"},
        {"cast without carrier", [](TufaTree& t) { t.local(0).expr(Tag::Cast).local(0); },
         "1: type operation missing carrier"},
        {"path count", [](TufaTree& t) { t.op(Op::Path, 129).name("a"); }, "0: invalid path count 129"},
        {"path node", [](TufaTree& t) { t.op(Op::Path, 2).name("a").op(Op::Ret); }, "0: unexpected path node ret"},
        {"incomplete path", [](TufaTree& t) { t.op(Op::Path, 3).name("a"); }, "0: incomplete path"},
        {"argument count", [](TufaTree& t) { t.strValue("x").op(Op::Call).name("f"); }, "2: invalid argument count \"x\""},
        {"too many arguments", [](TufaTree& t) { t.pushInt(129).op(Op::Call).name("f"); },
         "1: invalid argument count 129"},
        {"store without declaration", [](TufaTree& t) { t.local(1).intValue(0).op(Op::Store); },
         "3: unexpected initializer store"},
        {"unsupported opcode", [](TufaTree& t) { t.op(Op::ArrayInit, 0); }, "0: unsupported opcode array_init"},
        {"short-circuit jump", [](TufaTree& t) { t.local(0).op(Op::AndTest).local(0); }, "1: invalid short-circuit jump"},
        {"short-circuit final operator",
         [](TufaTree& t) { t.local(0).op(Op::AndTest).jumpTo(Op::Jump, 3).local(1).expr(Tag::Lor).op(Op::Ret); },
         "1: short-circuit expression missing final operator"},
        {"short-circuit crossing",
         [](TufaTree& t) {
             // The Declare sits between the AndTest and its Land. Its own missing type is reported
             // first, at index 3.
             t.local(0).op(Op::AndTest).jumpTo(Op::Jump, 3).op(Op::Declare, 1).expr(Tag::Land).op(Op::Ret);
         },
         "3: declaration missing type carrier"},
        {"backward branch inside a do-while body",
         [](TufaTree& t) { t.local(0).local(0).jumpTo(Op::JumpFalse, -1).jumpTo(Op::JumpTrue, -3).op(Op::Ret); },
         "2: unstructured backward conditional jump to 1"},
        {"switch without pop", [](TufaTree& t) { t.local(0).intValue(1).jumpTo(Op::Case, 1); },
         "3: malformed switch dispatch"},
        {"case into the dispatch",
         [](TufaTree& t) { t.local(0).intValue(1).jumpTo(Op::Case, -3).op(Op::Pop).jumpTo(Op::Jump, 1); },
         "4: switch case points into dispatch"},
        {"case beyond the switch end",
         [](TufaTree& t) { t.local(0).intValue(1).jumpTo(Op::Case, 4).op(Op::Pop).jumpTo(Op::Jump, 1).op(Op::Ret); },
         "4: cannot delimit switch groups"},
        {"gap after the dispatch",
         [](TufaTree& t) {
             // The Case at 3 targets 7, but the dispatch ends at 5. The Ret at 6 is a gap before
             // the first group.
             t.local(0).intValue(1).jumpTo(Op::Case, 4).op(Op::Pop).jumpTo(Op::Jump, 3).op(Op::Ret).op(Op::Ret).op(Op::Ret);
         },
         "4: switch first group is not adjacent to dispatch"},
        {"branch leaving its region",
         [](TufaTree& t) {
             // The outer JumpFalse spans 2 to 5. The inner one at 3 targets 6, which lies outside
             // that region.
             t.local(0).jumpTo(Op::JumpFalse, 4).local(0).jumpTo(Op::JumpFalse, 3).op(Op::Ret).op(Op::Ret).op(Op::Ret);
         },
         "3: branch target 6 crosses region"},
        {"carrier beyond the branch",
         [](TufaTree& t) { t.local(0).jumpTo(Op::JumpFalse, 2).op(Op::Declare, 1).type("I").op(Op::Ret); },
         "2: expression crosses region end 3"},
        // A `break;` inside the loop would leave the loop, not the switch.
        {"switch exit from inside a nested loop",
         [](TufaTree& t) {
             // The dispatch sends case 1 to 6, and the switch ends at 11.
             t.local(0).intValue(1).jumpTo(Op::Case, 3).op(Op::Pop).jumpTo(Op::Jump, 6);
             // The loop spans 6 to 9 and exits at 10. The Jump at 8 targets 11 directly, skipping
             // the loop exit.
             t.local(0).jumpTo(Op::JumpFalse, 3).jumpTo(Op::Jump, 3).jumpTo(Op::Jump, -3).jumpTo(Op::Jump, 1).op(Op::Ret);
         },
         "8: unstructured unconditional jump to 11"},
    };
    // Each case uses a default fixture, whose method is game.Demo.run on tree 0, and expects
    // exactly one diagnostic.
    for (const Case& c : cases) {
        MethodFixture f;
        c.build(f.tree);
        EXPECT_EQ(f.diagnostics(), std::vector<std::string>{std::string("game.Demo.run TREE 0:") + c.message}) << c.what;
    }
}

}  // namespace
}  // namespace velk::tufa

namespace velk::tufa {
namespace {

using namespace testing;

// An initializer tree holds a single expression followed by End. A short-circuit pair is allowed,
// and local(0) prints as this. An empty superclass name produces no extends, and a class without a
// dot gets no package line.
TEST(TufaDecompiler, FieldInitializersAreSingleExpressions) {
    TufaClassWriter writer("Plain", "");
    writer.newTree().intValue(2).intValue(3).expr(Tag::Add).op(Op::End);
    writer.staticFields.push_back({kPublic | kStatic, "SUM", "I", writer.lastTree()});
    auto& shortCircuit = writer.newTree();
    auto end = shortCircuit.label();
    shortCircuit.local(0).getField("ready").op(Op::AndTest).jump(Op::Jump, end).boolValue(true).expr(Tag::Land);
    shortCircuit.place(end).op(Op::End);
    writer.instanceFields.push_back({kProtected, "armed", "Z", writer.lastTree()});
    writer.newTree().expr(Tag::Literal).rid("sounds/horn.rpk", 255).op(Op::End);
    writer.instanceFields.push_back({kPrivate | kFinal, "horn", "LResourceRef;", writer.lastTree()});
    EXPECT_EQ(decompile(writer).source,
              "public class Plain {\n"
              "    public static int SUM = (2 + 3);\n"
              "    protected boolean armed = (this.ready && true);\n"
              "    private final ResourceRef horn = sounds.horn:0xffr;\n"
              "\n"
              "}\n");
}

TEST(TufaDecompiler, FieldInitializerFailuresStopTheClass) {
    const std::vector<std::pair<std::function<void(TufaTree&)>, std::string>> cases = {
        {[](TufaTree& t) { t.intValue(1); }, "game.Demo.value TREE 0:1: field initializer missing end marker"},
        {[](TufaTree&) {}, "game.Demo.value TREE 0:0: field initializer missing end marker"},
        {[](TufaTree& t) { t.intValue(1).intValue(2).op(Op::End); },
         "game.Demo.value TREE 0:4: field initializer is not a single expression"},
        {[](TufaTree& t) { t.op(Op::Declare, 1).type("I").op(Op::End); },
         "game.Demo.value TREE 0:2: field initializer is not a single expression"},
        {[](TufaTree& t) { t.op(Op::Ret).op(Op::End); }, "game.Demo.value TREE 0:0: unsupported opcode ret"},
    };
    for (const auto& [build, message] : cases) {
        TufaClassWriter writer("game.Demo");
        build(writer.newTree());
        writer.staticFields.push_back({kStatic, "value", "I", writer.lastTree()});
        const auto result = decompileClass(readOne(writer.write()));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), message);
    }
}

TEST(TufaDecompiler, InterfacesAndInvalidDescriptors) {
    TufaClassWriter iface("game.Drivable");
    iface.isInterface = true;
    iface.interfaces = {"game.Named", "other.Thing"};
    iface.instanceMethods.push_back({kPublic | kAbstract, "drive", "(Lgame/Road;I)Lother/Thing;", tufa::kNone});
    iface.newTree();
    // The Java front end reads one name after an interface's "extends", so
    // this text is checked without the parse.
    EXPECT_EQ(decompileClass(readOne(iface.write())).value().source,
              "package game;\n"
              "\n"
              "import other.*;\n"
              "\n"
              "public interface Drivable extends Named, Thing {\n"
              "    public abstract Thing drive(Road arg0, int arg1);\n"
              "\n"
              "}\n");

    TufaClassWriter single("game.Steerable");
    single.isInterface = true;
    single.interfaces = {"game.Named"};
    single.newTree();
    // An interface with no members has no blank line before its closing brace.
    EXPECT_EQ(decompile(single).source, "package game;\n\npublic interface Steerable extends Named {\n}\n");

    TufaClassWriter broken("game.Broken");
    broken.staticMethods.push_back({kStatic, "run", "(X)V", tufa::kNone});
    broken.newTree();
    // A bad method descriptor fails the class even though the method has no tree.
    EXPECT_EQ(decompileClass(readOne(broken.write())).error().message(), "Invalid method descriptor (X)V");
}

TEST(TufaDecompiler, CommentsStayClosedAndListingsStayCommented) {
    MethodFixture f("()V");
    f.tree.str("line one\nline two */ still text").op(Op::Unused46, 0);
    const std::string body = f.body();
    EXPECT_NE(body.find("/* Decompilation incomplete: game.Demo.run TREE 0:0: orphan carrier str */\n"),
              std::string::npos);
    EXPECT_NE(body.find("        //      0  src:   1  str line one\n        // line two */ still text\n"),
              std::string::npos)
        << body;

    MethodFixture g("()V");
    g.tree.op(Op::Type, 0);  // the class name "game.Demo" is no type descriptor
    EXPECT_EQ(g.diagnostics(), std::vector<std::string>{"game.Demo.run TREE 0:0: orphan carrier type"});
    MethodFixture h("()V");
    h.tree.op(Op::Declare, 1).type("Q").op(Op::Ret);
    EXPECT_EQ(h.diagnostics(), std::vector<std::string>{"game.Demo.run TREE 0:0: Invalid type descriptor Q"});
    MethodFixture bad("()V");
    // Constant 999 is not a UTF-8 constant, so decoding itself fails. The message still carries
    // the method prefix and reaches both diagnostics and the comment.
    bad.tree.op(Op::Str, 999);
    EXPECT_EQ(bad.diagnostics(), std::vector<std::string>{"game.Demo.run TREE 0: 3: expected UTF8 constant 999"});
    EXPECT_NE(bad.body().find("/* Decompilation incomplete: game.Demo.run TREE 0: 3: expected UTF8 constant 999 */"),
              std::string::npos);
}

TEST(TufaDecompiler, MessagesWithCommentEndsAreDefused) {
    MethodFixture f("()V");
    f.tree.op(Op::Path, 1).name("x").op(Op::Declare, 1).type("Q*/").op(Op::Ret);
    const std::string body = f.body();
    EXPECT_NE(body.find("/* Decompilation incomplete: game.Demo.run TREE 0:2: Invalid type descriptor Q* / */"),
              std::string::npos)
        << body;
}

}  // namespace
}  // namespace velk::tufa

namespace velk::tufa {
namespace {

using namespace testing;

// Unwraps the result directly, so the class must be writable. Method failures still arrive in
// diagnostics.
DecompiledClass decompileWithoutParse(TufaClassWriter& writer) {
    return decompileClass(readOne(writer.write())).value();
}

// 5000 nested ifs jumping to one end, and 5000 nested && chains, must each be refused with
// "statements nested too deeply" instead of exhausting the stack. The class is still written, with
// one diagnostic per method.
TEST(TufaDecompiler, DeepNestingIsRefusedNotOverflowed) {
    TufaClassWriter writer("game.Deep");
    TufaTree& ifs = writer.newTree();
    auto end = ifs.label();
    for (int i = 0; i < 5000; ++i) ifs.local(0).jump(Op::JumpFalse, end);
    ifs.place(end).op(Op::Ret);
    writer.staticMethods.push_back({kStatic, "ifs", "(Z)V", writer.lastTree()});

    TufaTree& ands = writer.newTree();
    std::vector<TufaTree::Label> ends;
    for (int i = 0; i < 5000; ++i) {
        ends.push_back(ands.label());
        ands.local(0).op(Op::AndTest).jump(Op::Jump, ends.back());
    }
    ands.local(0);
    // Closes the 5000 Land operators innermost first, placing each end label right after its own
    // operator.
    for (int i = 4999; i >= 0; --i) ands.expr(Tag::Land).place(ends[i]);
    ands.op(Op::RetValue);
    writer.staticMethods.push_back({kStatic, "ands", "(Z)Z", writer.lastTree()});

    const DecompiledClass decompiled = decompileWithoutParse(writer);
    ASSERT_EQ(decompiled.diagnostics.size(), 2u);
    EXPECT_TRUE(decompiled.diagnostics[0].ends_with(": statements nested too deeply")) << decompiled.diagnostics[0];
    EXPECT_TRUE(decompiled.diagnostics[1].ends_with(": statements nested too deeply")) << decompiled.diagnostics[1];
}

// A 60000-term left-nested sum and 60000 flat statements must both come out whole, with no
// diagnostics.
TEST(TufaDecompiler, LongTreesDecompileWhole) {
    constexpr int kTerms = 60000;
    TufaClassWriter writer("game.Long");
    TufaTree& chain = writer.newTree();
    chain.intValue(0);
    for (int i = 0; i < kTerms; ++i) chain.intValue(1).expr(Tag::Add);
    chain.op(Op::RetValue);
    writer.staticMethods.push_back({kStatic, "sum", "()I", writer.lastTree()});
    TufaTree& flat = writer.newTree();
    for (int i = 0; i < kTerms; ++i) flat.local(0).stmt(Tag::PostInc);
    flat.op(Op::Ret);
    writer.staticMethods.push_back({kStatic, "count", "(I)V", writer.lastTree()});

    const DecompiledClass decompiled = decompileWithoutParse(writer);
    EXPECT_TRUE(decompiled.diagnostics.empty());
    // The expected sum opens 60000 parentheses, then "0", then " + 1)" once per term.
    const std::string expression = std::string(kTerms, '(') + "0" + [] {
        std::string terms;
        for (int i = 0; i < kTerms; ++i) terms += " + 1)";
        return terms;
    }();
    EXPECT_NE(decompiled.source.find("        return " + expression + ";\n    }\n"), std::string::npos);
    std::size_t increments = 0;
    // Counts each occurrence of the increment line. There must be exactly one per statement in the
    // flat tree.
    for (std::size_t at = 0; (at = decompiled.source.find("        arg0++;\n", at)) != std::string::npos; ++at) {
        ++increments;
    }
    EXPECT_EQ(increments, std::size_t{kTerms});
}

}  // namespace
}  // namespace velk::tufa
