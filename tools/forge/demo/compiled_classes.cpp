// Classes the demo game ships compiled, as the game ships most of its
// scripts: TUFA records under system/scripts/, found by their class name.
#include "engine/script/tufa/tufa_writer.h"
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {
namespace {

using tufa::kPublicStatic;
using tufa::TufaClassWriter;
using tufa::TufaTree;

// java.demo.Tuning: constants and arithmetic the car set-up uses.
std::vector<std::uint8_t> tuningClass() {
    TufaClassWriter writer("java.demo.Tuning");
    writer.staticFields.push_back({tufa::kPublic | tufa::kStatic, "wheelCount", "I", tufa::kNone});

    // static int gripScore(int tyre, int road): the sum of both, tripled.
    TufaTree& grip = writer.newTree();
    grip.line(7).local(1).local(0).expr(tufa::Tag::Add).intValue(3).expr(tufa::Tag::Mul).op(tufa::Op::RetValue);
    writer.staticMethods.push_back({kPublicStatic, "gripScore", "(II)I", writer.lastTree(), 2});

    // static int doubled(int value)
    TufaTree& doubled = writer.newTree();
    doubled.line(12).local(0).intValue(2).expr(tufa::Tag::Mul).op(tufa::Op::RetValue);
    writer.staticMethods.push_back({kPublicStatic, "doubled", "(I)I", writer.lastTree(), 1});
    return writer.write();
}

}  // namespace

std::vector<ForgedFile> demoCompiledClasses() {
    return {{"system/scripts/demo/Tuning.class", tuningClass()}};
}

}  // namespace velk::forge
