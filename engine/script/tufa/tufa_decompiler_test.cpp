#include "engine/script/tufa/tufa_decompiler.h"

#include <gtest/gtest.h>

#include "engine/script/tufa/tufa_test_support.h"

namespace velk::tufa {
namespace {

using namespace testing;
using forge::TufaMemberSpec;

TEST(TufaDecompiler, WritesTheClassSkeletonInOrder) {
    TufaClassWriter writer("game.cars.Demo", "game.Base");
    writer.interfaces = {"game.cars.Drivable", "java.lang.Runnable"};
    writer.staticFields.push_back({kPublic | kStatic | kFinal, "LIMIT", "I", tufa::kNone});
    writer.instanceFields.push_back({kPrivate, "owner", "Ljava/game/Player;", tufa::kNone});
    writer.instanceFields.push_back({0, "wheels", "[Lgame/cars/Wheel;", tufa::kNone});
    writer.staticMethods.push_back({kPublic | kStatic | kNative, "tick", "(F)V", tufa::kNone});
    writer.instanceMethods.push_back({kPublic | kAbstract, "speed", "()F", tufa::kNone});
    TufaTree& ctor = writer.newTree();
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
    EXPECT_TRUE(decompiled.diagnostics.empty());
    ASSERT_EQ(decompiled.intermediate.size(), 1u);
    EXPECT_EQ(decompiled.intermediate[0].methodName, "<init>");
}

}  // namespace
}  // namespace velk::tufa
