// Writes compiled script class files (TUFA) from code, the twin of
// tufa_reader: the constant pool, member tables, class header and code trees,
// with labels for jumps. The engine's tests build their fixtures with it, the
// decompiler benchmark its input, and the demo game's forge ships compiled
// classes written by it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/script/tufa/tufa_class.h"
#include "engine/script/tufa/tufa_opcodes.h"

namespace velk::tufa {

using ByteVector = std::vector<std::uint8_t>;

void appendU8(ByteVector& out, std::uint8_t value);
void appendU16(ByteVector& out, std::uint16_t value);
void appendU32(ByteVector& out, std::uint32_t value);
// Four tag bytes, the payload length and the payload.
void appendChunk(ByteVector& out, std::string_view tag, const ByteVector& payload);

// The constant pool; equal constants are written once.
class TufaConstantPool {
public:
    std::uint32_t utf8(std::string_view text);
    std::uint32_t classConstant(std::string_view name);
    std::uint32_t nameAndType(std::string_view name, std::string_view descriptor);
    std::uint32_t reference(std::string_view owner, std::string_view name, std::string_view descriptor);
    std::uint32_t resource(std::string_view pack, std::uint32_t id);
    // Any kind with any payload words, never shared (for damaged fixtures).
    std::uint32_t raw(std::uint32_t kind, std::vector<std::uint32_t> words);

    std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
    ByteVector payload() const;

private:
    struct Entry {
        std::uint32_t kind;
        std::string text;
        std::vector<std::uint32_t> words;
    };
    std::uint32_t add(Entry entry, std::string key);

    std::vector<Entry> entries_;
    std::map<std::string, std::uint32_t> index_;
};

// One code tree. Jumps name labels; a label's offset is filled in when it is
// placed.
class TufaTree {
public:
    struct Label {
        std::uint32_t id;
    };

    explicit TufaTree(TufaConstantPool& pool) : pool_(&pool) {}

    std::uint32_t size() const { return static_cast<std::uint32_t>(instructions_.size()); }
    // Source line of the instructions that follow.
    TufaTree& line(std::uint16_t line) {
        line_ = line;
        return *this;
    }

    // Any opcode, with its immediate when the opcode carries one.
    TufaTree& op(Op op, std::uint32_t immediate = 0);

    Label label();
    TufaTree& place(Label label);
    TufaTree& jump(Op op, Label label);  // jump, jump_false, jump_true or case
    TufaTree& jumpTo(Op op, std::int32_t offset) { return this->op(op, static_cast<std::uint32_t>(offset)); }

    // Carriers and path nodes that name constants.
    TufaTree& type(std::string_view descriptor) { return op(Op::Type, pool_->utf8(descriptor)); }
    TufaTree& str(std::string_view text) { return op(Op::Str, pool_->utf8(text)); }
    TufaTree& name(std::string_view text) { return op(Op::Name, pool_->utf8(text)); }
    TufaTree& classNode(std::string_view name) { return op(Op::Class, pool_->classConstant(name)); }
    TufaTree& method(std::string_view owner, std::string_view name, std::string_view descriptor) {
        return op(Op::Method, pool_->reference(owner, name, descriptor));
    }
    TufaTree& field(std::string_view owner, std::string_view name, std::string_view descriptor) {
        return op(Op::Field, pool_->reference(owner, name, descriptor));
    }
    TufaTree& getField(std::string_view name) { return op(Op::GetField, pool_->utf8(name)); }
    TufaTree& callOn(std::string_view name) { return op(Op::CallOn, pool_->utf8(name)); }
    TufaTree& callSuper(std::string_view name) { return op(Op::CallSuper, pool_->utf8(name)); }
    TufaTree& rid(std::string_view pack, std::uint32_t id) { return op(Op::Rid, pool_->resource(pack, id)); }

    // `expr`/`stmt` with a tag.
    TufaTree& expr(Tag tag) { return op(Op::Expr, static_cast<std::uint32_t>(tag)); }
    TufaTree& stmt(Tag tag) { return op(Op::Stmt, static_cast<std::uint32_t>(tag)); }

    // Literal values: `expr literal` and the carrier.
    TufaTree& intValue(std::int32_t value) { return expr(Tag::Literal).op(Op::Int, static_cast<std::uint32_t>(value)); }
    TufaTree& floatValue(float value);
    TufaTree& strValue(std::string_view text) { return expr(Tag::Literal).str(text); }
    TufaTree& boolValue(bool value) { return expr(Tag::Literal).op(Op::Bool, value ? 1 : 0); }
    TufaTree& nullValue() { return expr(Tag::Literal).op(Op::Null); }
    TufaTree& local(std::uint32_t slot) { return op(Op::Local, slot); }
    TufaTree& pushInt(std::int32_t value) { return op(Op::PushInt, static_cast<std::uint32_t>(value)); }

    // Fails (aborts) when a label was used but never placed.
    ByteVector encode() const;

private:
    struct Instruction {
        Op op;
        std::uint16_t line;
        std::uint32_t immediate;
    };
    TufaConstantPool* pool_;
    std::vector<Instruction> instructions_;
    std::vector<std::int64_t> labels_;                            // placed index, or -1
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fixups_;  // instruction, label
    std::uint16_t line_ = 1;
};

inline constexpr std::uint32_t kPublicStatic = tufa::kPublic | tufa::kStatic;

struct TufaMemberEntry {
    std::uint32_t flags = 0;
    std::string name;
    std::string descriptor;
    std::uint32_t tree = tufa::kNone;
    std::uint32_t locals = 0;
};

// One class record. Trees are added in order and named by their index.
class TufaClassWriter {
public:
    explicit TufaClassWriter(std::string_view name, std::string_view superName = "java.lang.Object");

    TufaConstantPool constants;
    std::uint32_t build = 0x20061107;
    bool isInterface = false;
    std::vector<std::string> interfaces;
    std::vector<TufaMemberEntry> staticFields, instanceFields, staticMethods, instanceMethods;

    TufaTree& newTree();
    std::uint32_t treeCount() const { return static_cast<std::uint32_t>(trees_.size()); }
    // The tree most recently added by newTree().
    std::uint32_t lastTree() const { return treeCount() - 1; }

    // The chunk payloads; tests that need damaged records rearrange them.
    // The member and class payloads add constants, so take the constant
    // pool's payload last.
    ByteVector consPayload() const { return constants.payload(); }
    ByteVector fieldPayload();
    ByteVector methodPayload();
    ByteVector classPayload();
    ByteVector treePayload() const;
    // The header chunk: "TUFA", 4, build.
    ByteVector header() const;

    // The whole record: header, CONS, FILD, MTHD, CLSS, TREE.
    ByteVector write();

private:
    std::string name_;
    std::string super_;
    std::deque<TufaTree> trees_;  // references from newTree() stay valid
};

}  // namespace velk::tufa
