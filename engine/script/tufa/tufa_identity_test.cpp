/*
 * Tests the class-name scan on files built with the test writer, assembling chunks by hand where a
 * test needs a different chunk order or a corrupted byte. scanError turns a result into either its
 * failure message or a "(found ...)" marker, so an unexpected success also shows up as a
 * mismatched string.
 */
#include "engine/script/tufa/tufa_identity.h"

#include <gtest/gtest.h>

#include "engine/script/tufa/tufa_test_support.h"

namespace velk::tufa {
namespace {

using namespace testing;

std::string scanError(const ByteVector& bytes) {
    const auto name = scanTufaClassName(bytes);
    return name ? "(found " + *name + ")" : name.error().message();
}

ByteVector withConstants(TufaClassWriter& writer) {
    writer.newTree();
    return writer.write();
}

TEST(TufaIdentity, FindsTheFirstClassWithoutDecodingTrees) {
    TufaClassWriter first("game.First");
    // Trees the decompiler's reader would refuse do not matter to the scan.
    first.newTree().op(static_cast<Op>(99));
    ByteVector bytes = first.write();
    TufaClassWriter second("game.Second");
    const ByteVector more = withConstants(second);
    // The scan stops at the first TREE chunk, so the second class's chunks after it are never
    // read.
    bytes.insert(bytes.end(), more.begin(), more.end());
    EXPECT_EQ(scanTufaClassName(bytes).value(), "game.First");
}

TEST(TufaIdentity, StepsOverConstantKindsTheReaderRefuses) {
    TufaClassWriter writer("game.Odd");
    // Kinds 1, 2 and 6 are stepped over by their fixed sizes, and the class name must still be
    // found after them.
    writer.constants.raw(1, {7});
    writer.constants.raw(2, {7});
    writer.constants.raw(6, {7, 7});
    EXPECT_EQ(scanTufaClassName(withConstants(writer)).value(), "game.Odd");
}

TEST(TufaIdentity, ClassConstantMayComeBeforeItsText) {
    TufaClassWriter writer("game.Late");
    writer.constants.raw(4, {1});  // constant 0: class naming constant 1
    writer.constants.utf8("game.Late");
    writer.newTree();
    const ByteVector cons = writer.consPayload();
    ByteVector header = writer.classPayload();
    // Byte 8 starts the CLSS name-index field; zeroing it points the index at constant 0, the
    // class constant written above.
    header[8] = 0;
    ByteVector bytes = writer.header();
    // CLSS comes first here; the scan keeps the name index whichever of CLSS and CONS it meets
    // first.
    appendChunk(bytes, "CLSS", header);
    appendChunk(bytes, "CONS", cons);
    appendChunk(bytes, "TREE", writer.treePayload());
    EXPECT_EQ(scanTufaClassName(bytes).value(), "game.Late");
}

TEST(TufaIdentity, Failures) {
    TufaClassWriter valid("game.T");
    ByteVector good = withConstants(valid);

    ByteVector badHeader = good;
    // Byte 4 is the first byte of the version field after the 4-byte tag, so the version no longer
    // reads 4.
    badHeader[4] = 5;
    EXPECT_EQ(scanError(badHeader), "Invalid TUFA header");
    // Eight bytes are fewer than the 12-byte header.
    EXPECT_EQ(scanError(ByteVector(good.begin(), good.begin() + 8)), "Invalid TUFA header");

    TufaClassWriter noClass("game.T");
    noClass.newTree();
    ByteVector onlyCons = noClass.header();
    appendChunk(onlyCons, "CONS", noClass.consPayload());
    EXPECT_EQ(scanError(onlyCons), "TUFA missing CONS/CLSS");

    TufaClassWriter unknown("game.T");
    unknown.constants.raw(9, {});
    EXPECT_EQ(scanError(withConstants(unknown)), "Unsupported TUFA identity constant 9");

    TufaClassWriter noNul("game.T");
    noNul.newTree();
    const ByteVector header = noNul.classPayload();
    ByteVector cons = noNul.consPayload();
    // Offset 18 skips the pool count (4 bytes), the first constant's kind and length (8 bytes) and
    // the six characters of "game.T", landing on that text's NUL terminator.
    cons[4 + 8 + 6] = 'x';
    ByteVector bytes = noNul.header();
    appendChunk(bytes, "CONS", cons);
    appendChunk(bytes, "CLSS", header);
    EXPECT_EQ(scanError(bytes), "TUFA constant missing NUL");

    TufaClassWriter pointsElsewhere("game.T");
    pointsElsewhere.newTree();
    const ByteVector elsewhereCons = pointsElsewhere.consPayload();
    ByteVector elsewhere = pointsElsewhere.classPayload();
    elsewhere[8] = 0;  // a utf8 constant, not a class
    ByteVector missing = pointsElsewhere.header();
    appendChunk(missing, "CONS", elsewhereCons);
    // With the index on a text constant, no kind-4 entry ever names the text, so the pool walk
    // runs out.
    appendChunk(missing, "CLSS", elsewhere);
    EXPECT_EQ(scanError(missing), "TUFA class name missing");
}

}  // namespace
}  // namespace velk::tufa
