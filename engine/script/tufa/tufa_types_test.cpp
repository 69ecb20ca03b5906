/*
 * Checks descriptor parsing for every primitive letter, arrays, class names written with slashes
 * or dots, and malformed input, then checks ImportNamer on a class whose constants include a
 * shared simple name, a reference descriptor, a text that only resembles descriptors and an array
 * class name.
 */
#include "engine/script/tufa/tufa_types.h"

#include <gtest/gtest.h>

#include "engine/script/tufa/tufa_test_support.h"

namespace velk::tufa {
namespace {

using namespace testing;

// Prints a parsed type as base plus "[]" per dimension, without any namer, or returns the error
// message so failures compare as text.
std::string typeText(std::string_view descriptor) {
    const auto type = parseTypeDescriptor(descriptor);
    if (!type) return type.error().message();
    std::string text = type->base;
    for (std::uint32_t i = 0; i < type->dimensions; ++i) text += "[]";
    return text;
}

TEST(TufaTypes, TypeDescriptors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V", "void"},       {"I", "int"},          {"F", "float"},   {"D", "double"},
        {"Z", "boolean"},    {"B", "byte"},         {"C", "char"},    {"S", "short"},
        {"J", "long"},       {"[[I", "int[][]"},    {"Ljava/game/Car;", "java.game.Car"},
        {"Lgame.Car;", "game.Car"},                 {"L;", "java.lang.Object"},
        {"[Lgame/Car;", "game.Car[]"},
        {"", "Invalid type descriptor "},           {"Q", "Invalid type descriptor Q"},
        {"II", "Invalid type descriptor II"},       {"Lgame/Car", "Invalid type descriptor Lgame/Car"},
        {"[V", "Invalid type descriptor [V"},       {"[", "Invalid type descriptor ["},
    };
    for (const auto& [descriptor, text] : cases) EXPECT_EQ(typeText(descriptor), text) << descriptor;
}

TEST(TufaTypes, MethodDescriptors) {
    const MethodType method = parseMethodDescriptor("(I[Lgame/Car;F)Z").value();
    ASSERT_EQ(method.parameters.size(), 3u);
    EXPECT_EQ(method.parameters[1].base, "game.Car");
    EXPECT_EQ(method.parameters[1].dimensions, 1u);
    EXPECT_EQ(method.result.base, "boolean");
    EXPECT_TRUE(parseMethodDescriptor("()").value().result.isVoid());
    // Each bad text breaks one rule: no '(', no ')', a void parameter, two results, an unknown
    // letter, an array of void.
    for (const std::string bad : {"I", "(I", "(V)V", "()II", "(Q)V", "()[V"}) {
        EXPECT_EQ(parseMethodDescriptor(bad).error().message(), "Invalid method descriptor " + bad);
    }
}

TEST(TufaTypes, SharedSimpleNamesStayQualifiedAndAddNoImport) {
    // The class lives in game.menu, so its superclass game.menu.Base is shortened but adds no
    // import.
    TufaClassWriter writer("game.menu.Screen", "game.menu.Base");
    writer.constants.classConstant("game.ui.Button");
    writer.constants.classConstant("game.net.Button");  // shares "Button" with game.ui.Button
    writer.constants.classConstant("java.lang.String");
    writer.constants.reference("game.sound.Player", "play", "(Lgame/ui/Widget;[Lgame/cars/Car;)V");
    writer.constants.utf8("Lap 1. Go; Loading... Done;");  // text, not class names
    writer.constants.classConstant("[Lgame/Track;");
    writer.newTree();
    const TufaClass tufa = readOne(writer.write());
    const ImportNamer namer = ImportNamer::forClass(tufa).value();

    EXPECT_EQ(namer.printedName("game.ui.Button"), "game.ui.Button");
    EXPECT_EQ(namer.printedName("game.net.Button"), "game.net.Button");
    EXPECT_EQ(namer.printedName("game.sound.Player"), "Player");
    EXPECT_EQ(namer.printedName("game.ui.Widget"), "Widget");
    EXPECT_EQ(namer.printedName("game.menu.Base"), "Base");
    EXPECT_EQ(namer.printedName("java.lang.String"), "String");
    EXPECT_EQ(namer.printedName("game.Track"), "Track");  // from the descriptor inside the array class name
    EXPECT_EQ(namer.printedName("Unknown"), "Unknown");
    // The array type shortens its element class and keeps both dimensions.
    EXPECT_EQ(namer.printedType(parseTypeDescriptor("[[Lgame/cars/Car;").value()), "Car[][]");
    // game.* comes from Track and game.ui.* from Widget even though game.ui.Button stays
    // qualified; game.menu, java.lang and game.net add none.
    EXPECT_EQ(std::vector<std::string>(namer.imports().begin(), namer.imports().end()),
              (std::vector<std::string>{"game.*", "game.cars.*", "game.sound.*", "game.ui.*"}));
}

}  // namespace
}  // namespace velk::tufa
