/*
 * Tests for readTufaFile build records with TufaClassWriter, either whole through write() or chunk
 * by chunk through header() and appendChunk, so that chunk order, repeats and payloads can be
 * changed freely. Successful reads are checked field by field and through the TufaClass lookups.
 * Failures are compared by their exact error message through readError, so rewording any reader
 * error breaks a case here. A final sweep cuts a valid record at every shorter length and expects
 * each cut to fail.
 */
#include "engine/script/tufa/tufa_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/script/tufa/tufa_test_support.h"

namespace velk::tufa {
namespace {

using namespace testing;

// A small valid class: a field with an initializer, a method, an interface.
TufaClassWriter sampleClass(std::string_view name = "game.Sample") {
    // The first tree made here gets index 0, and the first test expects to read that index back as
    // the static field's tree.
    TufaClassWriter writer(name, "game.Base");
    writer.interfaces = {"game.Named"};
    TufaTree& init = writer.newTree();
    init.intValue(3).op(Op::End);
    // lastTree() is taken right after newTree(), so the field points at its initializer tree,
    // index 0.
    writer.staticFields.push_back({kStatic, "COUNT", "I", writer.lastTree()});
    TufaTree& body = writer.newTree();
    body.line(12).local(1).op(Op::RetValue);
    // The last value, 2, is the method's local count, which reads back as `locals`.
    writer.instanceMethods.push_back({kPublic, "echo", "(I)I", writer.lastTree(), 2});
    return writer;
}

// One record put together from chunks, in the given order.
ByteVector record(TufaClassWriter& writer, std::vector<std::pair<std::string, ByteVector>> chunks) {
    // The chunks follow the header exactly in the order given, with nothing sorted or removed, so
    // tests can put chunks out of order or repeat them.
    ByteVector out = writer.header();
    for (const auto& [tag, payload] : chunks) appendChunk(out, tag, payload);
    return out;
}

// A whole record whose FILD or MTHD payload is replaced.
ByteVector complete(TufaClassWriter& writer, std::string_view tag, const ByteVector& payload) {
    ByteVector fields = writer.fieldPayload();
    ByteVector methods = writer.methodPayload();
    (tag == "FILD" ? fields : methods) = payload;
    const ByteVector header = writer.classPayload();
    // CONS comes before TREE here, an order the "TREE before CONS" case shows the reader needs.
    return record(writer, {{"CONS", writer.consPayload()}, {"FILD", fields}, {"MTHD", methods}, {"CLSS", header},
                           {"TREE", writer.treePayload()}});
}

TEST(TufaReader, ReadsEveryClassRecordInFileOrder) {
    TufaClassWriter first = sampleClass("game.First");
    // An empty super name reads back as std::nullopt rather than as an empty string.
    TufaClassWriter second("game.Second", "");
    // Only this record overrides build; the first record keeps the writer's default, checked at
    // the a.build expectation.
    second.build = 0xABCD;
    second.isInterface = true;
    // Even an interface with no members carries one tree, here a lone Ret.
    second.newTree().op(Op::Ret);
    ByteVector bytes = first.write();
    const ByteVector more = second.write();
    // Two records written back to back make one file, and the reader returns them in this order.
    bytes.insert(bytes.end(), more.begin(), more.end());

    const auto classes = readTufaFile(bytes);
    ASSERT_TRUE(classes.has_value()) << classes.error().message();
    ASSERT_EQ(classes->size(), 2u);
    const TufaClass& a = (*classes)[0];
    const TufaClass& b = (*classes)[1];
    EXPECT_EQ(a.name().value(), "game.First");
    EXPECT_EQ(a.superName().value(), std::optional<std::string>("game.Base"));
    EXPECT_EQ(a.build, 0x20061107u);
    EXPECT_FALSE(a.isInterface);
    ASSERT_EQ(a.interfaceIndices.size(), 1u);
    // interfaceIndices holds constant indices, not names, so each one is resolved through
    // className.
    EXPECT_EQ(a.className(a.interfaceIndices[0]).value(), "game.Named");
    ASSERT_EQ(a.staticFields.size(), 1u);
    EXPECT_EQ(a.utf8(a.staticFields[0].name).value(), "COUNT");
    EXPECT_EQ(a.staticFields[0].tree, 0u);
    ASSERT_EQ(a.instanceMethods.size(), 1u);
    EXPECT_EQ(a.instanceMethods[0].locals, 2u);
    EXPECT_EQ(a.instanceMethods[0].flags, std::uint32_t{kPublic});
    ASSERT_EQ(a.trees.size(), 2u);
    // line(12) emits no instruction of its own: tree 1 holds exactly Local and RetValue, and the
    // line is attached to Local.
    ASSERT_EQ(a.trees[1].size(), 2u);
    EXPECT_EQ(a.trees[1][0].op, Op::Local);
    EXPECT_EQ(a.trees[1][0].line, 12);
    EXPECT_EQ(a.trees[1][0].immediate, 1u);
    EXPECT_EQ(a.trees[1][1].op, Op::RetValue);
    EXPECT_FALSE(a.trees[1][1].hasImmediate);
    EXPECT_EQ(a.trees[1][1].offset, 36u);  // after tree 0 (4 + 17 bytes), a count and one 7-byte instruction

    EXPECT_EQ(b.name().value(), "game.Second");
    // The empty super name given to the writer comes back as no super class at all.
    EXPECT_EQ(b.superName().value(), std::nullopt);
    EXPECT_TRUE(b.isInterface);
    EXPECT_EQ(b.build, 0xABCDu);
    EXPECT_TRUE(b.staticFields.empty());
}

TEST(TufaReader, FieldAndMethodChunksAreOptional) {
    TufaClassWriter writer("Bare", "");
    writer.newTree();
    // There is no FILD or MTHD chunk, and CLSS comes before CONS; both are accepted, and the
    // member lists come back empty.
    const ByteVector bytes = record(writer, {{"CLSS", writer.classPayload()},
                                             {"CONS", writer.consPayload()},
                                             {"TREE", writer.treePayload()}});
    const TufaClass tufa = readOne(bytes);
    EXPECT_EQ(tufa.name().value(), "Bare");
    EXPECT_TRUE(tufa.instanceMethods.empty());
}

TEST(TufaReader, LookupsCheckTheKindOfEveryConstant) {
    TufaClassWriter writer("game.Look");
    const std::uint32_t text = writer.constants.utf8("hello");
    const std::uint32_t reference = writer.constants.reference("game.Other", "go", "()V");
    const std::uint32_t resource = writer.constants.resource("system.rpk", 26);
    const std::uint32_t nameAndType = writer.constants.nameAndType("x", "I");
    // Each constant adder returns the new constant's index, which the lookups below use directly.
    const std::uint32_t broken = writer.constants.raw(5, {reference, text});  // reference to a utf8 "name/type"
    writer.newTree();
    const TufaClass tufa = readOne(writer.write());

    EXPECT_EQ(tufa.utf8(text).value(), "hello");
    const Reference ref = tufa.reference(reference).value();
    EXPECT_EQ(ref.owner, "game.Other");
    EXPECT_EQ(ref.name, "go");
    EXPECT_EQ(ref.descriptor, "()V");
    EXPECT_EQ(tufa.resource(resource).value().pack, "system.rpk");
    EXPECT_EQ(tufa.resource(resource).value().id, 26u);

    const std::string nameIndex = std::to_string(tufa.nameIndex);
    // Only utf8 errors begin with the class's nameIndex; the className, reference and resource
    // errors below carry no prefix.
    EXPECT_EQ(tufa.utf8(reference).error().message(), nameIndex + ": expected UTF8 constant " + std::to_string(reference));
    // An index past the end of the pool, 999, produces the same message as a constant of the wrong
    // kind.
    EXPECT_EQ(tufa.utf8(999).error().message(), nameIndex + ": expected UTF8 constant 999");
    EXPECT_EQ(tufa.className(text).error().message(), "Expected class constant " + std::to_string(text));
    EXPECT_EQ(tufa.reference(nameAndType).error().message(), "Expected reference constant " + std::to_string(nameAndType));
    // The owner operand is checked before the name/type operand, so the error names the reference
    // constant, not the utf8 one.
    EXPECT_EQ(tufa.reference(broken).error().message(), "Expected class constant " + std::to_string(reference));
    EXPECT_EQ(tufa.resource(text).error().message(), "Expected resource constant " + std::to_string(text));
}

TEST(TufaReader, NameTypeOfAReferenceMustBeANameTypeConstant) {
    TufaClassWriter writer("game.Look");
    const std::uint32_t owner = writer.constants.classConstant("game.Other");
    const std::uint32_t text = writer.constants.utf8("x");
    // The owner is a valid class constant, so the lookup gets past it and fails only on the utf8
    // given as name/type.
    const std::uint32_t broken = writer.constants.raw(5, {owner, text});
    writer.newTree();
    const TufaClass tufa = readOne(writer.write());
    // Without the owner check failing first, the error names the second operand, text.
    EXPECT_EQ(tufa.reference(broken).error().message(), "Expected name/type constant " + std::to_string(text));
}

TEST(TufaReader, FormatErrors) {
    struct Case {
        const char* what;
        std::function<ByteVector()> bytes;
        std::string message;
    };
    // Builds a valid class "game.T" whose single tree is filled in by the callback, so opcode
    // cases only have to describe instructions.
    const auto withTrees = [](std::function<void(TufaTree&)> build) {
        TufaClassWriter writer("game.T");
        build(writer.newTree());
        return writer.write();
    };
    const std::vector<Case> cases = {
        {"wrong magic",
         [] {
             ByteVector b = sampleClass().write();
             // The first byte of the header is changed, so the record no longer starts with the
             // expected magic.
             b[0] = 'X';
             return b;
         },
         "Expected TUFA header"},
        {"header length", [] {
             ByteVector b;
             // A TUFA chunk whose payload is 8 zero bytes is rejected with the same message as a
             // wrong magic.
             appendChunk(b, "TUFA", ByteVector(8, 0));
             return b;
         }, "Expected TUFA header"},
        {"a second record that is too short",
         [] {
             ByteVector b = sampleClass().write();
             // One stray byte after a valid record is read as the start of a second record and
             // fails as a header, rather than being ignored.
             b.push_back('T');
             return b;
         },
         "Expected TUFA header"},
        {"unknown chunk",
         [] {
             TufaClassWriter w = sampleClass();
             // The message carries the unknown tag; the reader stops there and never reaches the
             // missing CLSS or TREE.
             return record(w, {{"CONS", w.consPayload()}, {"JUNK", {}}});
         },
         "Unexpected chunk JUNK"},
        {"repeated chunk",
         [] {
             TufaClassWriter w = sampleClass();
             const ByteVector header = w.classPayload();
             // A repeated CLSS gets the same message as an unknown tag.
             return record(w, {{"CLSS", header}, {"CONS", w.consPayload()}, {"CLSS", header}});
         },
         "Unexpected chunk CLSS"},
        {"TREE before CONS ends the record",
         [] {
             TufaClassWriter w = sampleClass();
             const ByteVector header = w.classPayload();
             const ByteVector cons = w.consPayload();
             // The expected message is the missing-chunk one, not an unexpected CONS, so the
             // record ends at TREE before the reader reaches the later CONS.
             return record(w, {{"CLSS", header}, {"TREE", w.treePayload()}, {"CONS", cons}});
         },
         "TUFA blob missing a required chunk"},
        {"file ends before TREE",
         [] {
             TufaClassWriter w = sampleClass();
             const ByteVector header = w.classPayload();
             // Running out of input before any TREE also counts as a missing chunk.
             return record(w, {{"CLSS", header}, {"CONS", w.consPayload()}});
         },
         "TUFA blob missing a required chunk"},
        {"payload longer than the file",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector b = w.header();
             // The length field claims 100 payload bytes but only 2 follow, so the read fails
             // instead of running past the end of the input.
             b.insert(b.end(), {'C', 'O', 'N', 'S', 100, 0, 0, 0, 1, 2});
             return b;
         },
         "CONS: truncated at 0x2"},
        {"CLSS marker",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector header = w.classPayload();
             // A zero first byte in the CLSS payload is refused as a marker before any other CLSS
             // field is read.
             header[0] = 0;
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", w.treePayload()}});
         },
         "Invalid CLSS marker"},
        {"CLSS trailing bytes",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector header = w.classPayload();
             // Four extra bytes after a complete CLSS payload are refused, and the message gives
             // their count.
             appendU32(header, 0);
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", w.treePayload()}});
         },
         "CLSS: 4 trailing bytes"},
        {"CLSS interface count",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector header = w.classPayload();
             // The count is rejected up front as invalid rather than showing up later as a
             // truncation.
             header[16] = 2;  // two interfaces, one index present
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", w.treePayload()}});
         },
         "CLSS: invalid count 2"},
        {"constant without NUL",
         [] {
             TufaClassWriter w("game.T");
             w.newTree();
             const ByteVector header = w.classPayload();
             ByteVector cons = w.consPayload();
             // The message gives the constant's position in the pool, 0.
             cons[4 + 4 + 4 + 6] = 'x';  // the NUL after "game.T", the first constant
             return record(w, {{"CONS", cons}, {"CLSS", header}, {"TREE", w.treePayload()}});
         },
         "CONS[0]: missing NUL"},
        {"constant kind 1", [] {
             TufaClassWriter w("game.T");
             // Kinds 1 and 6 are both refused, and each message gives the constant's position.
             w.constants.raw(1, {0});
             w.newTree();
             return w.write();
         }, "CONS[0]: unknown constant kind"},
        {"constant kind 6", [] {
             TufaClassWriter w("game.T");
             w.constants.raw(6, {0, 0});
             w.newTree();
             return w.write();
         }, "CONS[0]: unknown constant kind"},
        {"constant count beyond the payload",
         [] {
             TufaClassWriter w("game.T");
             w.newTree();
             const ByteVector header = w.classPayload();
             ByteVector cons = w.consPayload();
             // Setting the high byte of the little-endian count turns the original 4 into
             // 0x40000004 = 1073741828, far more than the payload could hold, so the count itself
             // is rejected.
             cons[3] = 0x40;
             return record(w, {{"CONS", cons}, {"CLSS", header}, {"TREE", w.treePayload()}});
         },
         "CONS: invalid count 1073741828"},
        {"truncated constant",
         [] {
             TufaClassWriter w("game.T");
             w.newTree();
             const ByteVector header = w.classPayload();
             ByteVector cons = w.consPayload();
             // The count is left untouched, so losing two bytes shows up as a truncation inside
             // the last constant rather than as a bad count.
             cons.resize(cons.size() - 2);
             return record(w, {{"CONS", cons}, {"CLSS", header}, {"TREE", w.treePayload()}});
         },
         "CONS: truncated at 0x38"},
        {"field count",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector fields;
             // Two fields are claimed, but only five zero words follow; the reader checks the
             // count against the bytes left instead of reading past them.
             appendU32(fields, 2);
             appendU32(fields, 0);
             appendU32(fields, 0);
             appendU32(fields, 0);
             appendU32(fields, 0);
             appendU32(fields, 0);
             return complete(w, "FILD", fields);
         },
         "FILD: invalid count 2"},
        {"method count",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector methods;
             appendU32(methods, 0);
             appendU32(methods, 1);
             // A zero count and then a count of 1, followed by 16 zero bytes.
             methods.resize(methods.size() + 16);  // a field-sized entry is too short for a method
             return complete(w, "MTHD", methods);
         },
         "MTHD: invalid count 1"},
        {"method trailing bytes",
         [] {
             TufaClassWriter w = sampleClass();
             ByteVector methods = w.methodPayload();
             // One extra byte after a valid method payload is refused, and the message gives the
             // byte count.
             methods.push_back(0);
             return complete(w, "MTHD", methods);
         },
         "MTHD: 1 trailing bytes"},
        {"tree count", [] {
             TufaClassWriter w("game.T");
             ByteVector trees;
             // The message prints the count as unsigned, 4294967295.
             appendU32(trees, 0xFFFFFFFF);
             const ByteVector header = w.classPayload();
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", trees}});
         }, "TREE: invalid count 4294967295"},
        {"instruction count", [] {
             TufaClassWriter w("game.T");
             ByteVector trees;
             appendU32(trees, 1);
             appendU32(trees, 2);
             // One tree claiming two instructions, but only three bytes follow, so the instruction
             // count is refused.
             trees.insert(trees.end(), {16, 1, 0});
             const ByteVector header = w.classPayload();
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", trees}});
         }, "TREE: invalid count 2"},
        {"opcode zero", [&] { return withTrees([](TufaTree& t) { t.op(Op::Ret).op(static_cast<Op>(0)); }); },
         "TREE 0:1: invalid opcode 0"},
        {"opcode 47", [&] { return withTrees([](TufaTree& t) { t.op(static_cast<Op>(47)); }); },
         "TREE 0:0: invalid opcode 47"},
        {"truncated immediate", [] {
             TufaClassWriter w("game.T");
             ByteVector trees;
             appendU32(trees, 1);
             appendU32(trees, 1);
             // The reported offset is 0xb = 11, which lies past the two 4-byte counts and three
             // instruction bytes. From there only two bytes remain for the immediate.
             trees.insert(trees.end(), {1, 1, 0, 7, 0});
             const ByteVector header = w.classPayload();
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", trees}});
         }, "TREE: truncated at 0xb"},
        {"missing tree", [] {
             TufaClassWriter w("game.T");
             // No tree is ever written, so tree index 3 cannot resolve, and the error names the
             // class and the index.
             w.staticMethods.push_back({kStatic, "run", "()V", 3});
             return w.write();
         }, "game.T: tree 3 is missing"},
        {"class name is not a class constant", [] {
             TufaClassWriter w("game.T");
             w.newTree();
             const ByteVector cons = w.consPayload();
             ByteVector header = w.classPayload();
             // The class name index now points at a utf8 constant, and the failed lookup reports
             // it with no prefix.
             header[8] = 0;  // the utf8 "game.T"
             return record(w, {{"CONS", cons}, {"CLSS", header}, {"TREE", w.treePayload()}});
         }, "Expected class constant 0"},
        {"interface is not a class constant", [] {
             TufaClassWriter w("game.T");
             w.interfaces = {"game.I"};
             w.newTree();
             ByteVector header = w.classPayload();
             // The interface index is moved to constant 0, the utf8 "game.T", and is refused as a
             // class constant.
             header[20] = 0;
             return record(w, {{"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", w.treePayload()}});
         }, "Expected class constant 0"},
        {"member name is not text", [] {
             TufaClassWriter w("game.T");
             w.newTree();
             ByteVector methods;
             appendU32(methods, 1);
             // The "1:" prefix in the expected message is the class's name index, as in the lookup
             // test. MTHD coming before CONS is not what fails.
             for (const std::uint32_t word : {8u, 1u, 0u, 0u, 0u}) appendU32(methods, word);  // name: the class constant
             appendU32(methods, 0);
             const ByteVector header = w.classPayload();
             return record(w, {{"MTHD", methods}, {"CONS", w.consPayload()}, {"CLSS", header}, {"TREE", w.treePayload()}});
         }, "1: expected UTF8 constant 1"},
    };
    // The bytes are built lazily per case, and c.what labels any failed comparison.
    for (const Case& c : cases) EXPECT_EQ(readError(c.bytes()), c.message) << c.what;
}

TEST(TufaReader, EveryTruncationFailsCleanly) {
    TufaClassWriter writer = sampleClass();
    const ByteVector bytes = writer.write();
    // Every proper prefix fails. Length 0 is left out of the loop because empty input is a valid
    // file with no classes.
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        const auto result = readTufaFile(std::span(bytes).first(length));
        EXPECT_FALSE(result.has_value()) << "length " << length;
    }
    EXPECT_TRUE(readTufaFile(bytes).has_value());
    EXPECT_EQ(readTufaFile({}).value().size(), 0u);
}

}  // namespace
}  // namespace velk::tufa
