/*
 * Builds compiled class images for tests: a deduplicating constant pool, instruction trees whose
 * labels resolve into relative jumps, and member and class records, written as tagged chunks.
 * Trees are created with the writer's pool, so their operands add constants to it while they are
 * built. write() encodes fields, methods, the class record and trees before the pool chunk,
 * because those steps add constants that chunk must contain. Multi-byte numbers are written low
 * byte first.
 */
#include "engine/script/tufa/tufa_writer.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <format>

namespace velk::tufa {

void appendU8(ByteVector& out, std::uint8_t value) { out.push_back(value); }

// Low byte first: 0x1234 is written as 0x34, then 0x12.
void appendU16(ByteVector& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendU32(ByteVector& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk is its tag bytes, a 32-bit payload length and the payload; the length counts only the
// payload.
void appendChunk(ByteVector& out, std::string_view tag, const ByteVector& payload) {
    out.insert(out.end(), tag.begin(), tag.end());
    appendU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// ---- Constant pool -----------------------------------------------------------

std::uint32_t TufaConstantPool::add(Entry entry, std::string key) {
    // A repeated key returns the first index and appends nothing; keys carry a per-kind prefix, so
    // a text and a class entry never collide even when their key bodies match.
    if (const auto found = index_.find(key); found != index_.end()) return found->second;
    entries_.push_back(std::move(entry));
    const auto index = static_cast<std::uint32_t>(entries_.size() - 1);
    index_.emplace(std::move(key), index);
    return index;
}

std::uint32_t TufaConstantPool::utf8(std::string_view text) {
    return add(Entry{0, std::string(text), {}}, std::format("u:{}", text));
}

std::uint32_t TufaConstantPool::classConstant(std::string_view name) {
    const std::uint32_t text = utf8(name);
    // The class key uses the text's index, so two calls with one name share both the text entry
    // and the class entry.
    return add(Entry{4, {}, {text}}, std::format("c:{}", text));
}

std::uint32_t TufaConstantPool::nameAndType(std::string_view name, std::string_view descriptor) {
    const std::uint32_t n = utf8(name);
    const std::uint32_t d = utf8(descriptor);
    return add(Entry{7, {}, {n, d}}, std::format("t:{}:{}", n, d));
}

std::uint32_t TufaConstantPool::reference(std::string_view owner, std::string_view name, std::string_view descriptor) {
    const std::uint32_t o = classConstant(owner);
    const std::uint32_t t = nameAndType(name, descriptor);
    // Adds, in order and reusing any already present, the owner's text and class entries, the name
    // and descriptor texts, their pair, then the reference itself.
    return add(Entry{5, {}, {o, t}}, std::format("r:{}:{}", o, t));
}

std::uint32_t TufaConstantPool::resource(std::string_view pack, std::uint32_t id) {
    const std::uint32_t p = utf8(pack);
    return add(Entry{3, {}, {p, id}}, std::format("s:{}:{}", p, id));
}

std::uint32_t TufaConstantPool::raw(std::uint32_t kind, std::vector<std::uint32_t> words) {
    // raw entries are not keyed, so they skip deduplication and a later add with the same content
    // still creates a new entry.
    entries_.push_back(Entry{kind, {}, std::move(words)});
    return static_cast<std::uint32_t>(entries_.size() - 1);
}

ByteVector TufaConstantPool::payload() const {
    ByteVector out;
    appendU32(out, size());
    for (const Entry& entry : entries_) {
        appendU32(out, entry.kind);
        // Only kind 0 entries without words are written as text; a kind 0 entry made by raw with
        // words writes its words like any other kind.
        if (entry.kind == 0 && entry.words.empty()) {
            // Texts are written as windows-1252; the fixtures use ASCII and
            // Latin-1 characters given as UTF-8.
            ByteVector bytes;
            for (std::size_t i = 0; i < entry.text.size(); ++i) {
                const auto c = static_cast<std::uint8_t>(entry.text[i]);
                if ((c == 0xC2 || c == 0xC3) && i + 1 < entry.text.size()) {
                    // A two-byte UTF-8 sequence led by 0xC2 or 0xC3 becomes one byte: é, C3 A9,
                    // gives (3 << 6) | 0x29 = 0xE9. Other bytes, including such a lead byte at the
                    // very end, are copied unchanged.
                    bytes.push_back(static_cast<std::uint8_t>(((c & 0x03) << 6) | (entry.text[++i] & 0x3F)));
                } else {
                    bytes.push_back(c);
                }
            }
            // The length counts the text bytes only; the zero written after them is not included.
            appendU32(out, static_cast<std::uint32_t>(bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
            out.push_back(0);
        } else {
            for (const std::uint32_t word : entry.words) appendU32(out, word);
        }
    }
    return out;
}

// ---- Trees ---------------------------------------------------------------------

TufaTree& TufaTree::op(Op op, std::uint32_t immediate) {
    // Each instruction takes the line most recently set, so one line() call covers every later
    // instruction.
    instructions_.push_back(Instruction{op, line_, immediate});
    return *this;
}

TufaTree& TufaTree::floatValue(float value) {
    // The float is stored as its bit pattern, after an expr literal instruction.
    return expr(Tag::Literal).op(Op::Float, std::bit_cast<std::uint32_t>(value));
}

TufaTree::Label TufaTree::label() {
    // -1 marks a label not yet placed.
    labels_.push_back(-1);
    return Label{static_cast<std::uint32_t>(labels_.size() - 1)};
}

TufaTree& TufaTree::place(Label label) {
    // A placed label is the index the next instruction will get.
    labels_[label.id] = size();
    return *this;
}

TufaTree& TufaTree::jump(Op op, Label label) {
    // The jump's index is recorded with a zero placeholder immediate, resolved in encode once
    // every label has been placed.
    fixups_.emplace_back(size(), label.id);
    return this->op(op, 0);
}

ByteVector TufaTree::encode() const {
    // Fixups are applied to a copy, so encode stays const and gives the same bytes each time it
    // runs.
    std::vector<Instruction> resolved = instructions_;
    for (const auto& [at, label] : fixups_) {
        // A jump to a label that was never placed stops the program with a message instead of
        // writing a bad offset.
        if (labels_[label] < 0) {
            std::fprintf(stderr, "TufaTree: label %u used but never placed\n", label);
            std::abort();
        }
        // The immediate is target minus jump index, a signed offset stored as its unsigned word: a
        // jump at 1 to a label at 5 stores 4, and one at 1 to 0 stores 4294967295.
        resolved[at].immediate = static_cast<std::uint32_t>(static_cast<std::int32_t>(labels_[label] - at));
    }
    ByteVector out;
    appendU32(out, size());
    for (const Instruction& instruction : resolved) {
        appendU8(out, static_cast<std::uint8_t>(instruction.op));
        appendU16(out, instruction.line);
        // Per instruction: the op byte, the 16-bit line, then the immediate only for opcodes that
        // take one.
        if (tufa::hasImmediate(instruction.op)) appendU32(out, instruction.immediate);
    }
    return out;
}

// ---- Class records -----------------------------------------------------------------

TufaClassWriter::TufaClassWriter(std::string_view name, std::string_view superName)
    : name_(name), super_(superName) {}

// Each tree gets the writer's pool, so the constants it adds belong to this class.
TufaTree& TufaClassWriter::newTree() { return trees_.emplace_back(constants); }

namespace {

void appendMembers(ByteVector& out, TufaConstantPool& pool, const std::vector<TufaMemberEntry>& members, bool methods) {
    appendU32(out, static_cast<std::uint32_t>(members.size()));
    for (const TufaMemberEntry& member : members) {
        appendU32(out, member.flags);
        appendU32(out, pool.utf8(member.name));
        appendU32(out, pool.utf8(member.descriptor));
        appendU32(out, member.tree);
        // Fields and methods share a record layout; only methods add locals.
        if (methods) appendU32(out, member.locals);
    }
}

}  // namespace

ByteVector TufaClassWriter::fieldPayload() {
    ByteVector out;
    appendMembers(out, constants, staticFields, false);
    appendMembers(out, constants, instanceFields, false);
    return out;
}

ByteVector TufaClassWriter::methodPayload() {
    ByteVector out;
    appendMembers(out, constants, staticMethods, true);
    appendMembers(out, constants, instanceMethods, true);
    return out;
}

ByteVector TufaClassWriter::classPayload() {
    ByteVector out;
    // The class record starts with the kNone word, then 1 for an interface or 0.
    appendU32(out, tufa::kNone);
    appendU32(out, isInterface ? 1 : 0);
    appendU32(out, constants.classConstant(name_));
    // An empty super name writes kNone instead of a class constant.
    appendU32(out, super_.empty() ? tufa::kNone : constants.classConstant(super_));
    appendU32(out, static_cast<std::uint32_t>(interfaces.size()));
    for (const std::string& name : interfaces) appendU32(out, constants.classConstant(name));
    return out;
}

ByteVector TufaClassWriter::treePayload() const {
    ByteVector out;
    appendU32(out, treeCount());
    for (const TufaTree& tree : trees_) {
        const ByteVector encoded = tree.encode();
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    return out;
}

ByteVector TufaClassWriter::header() const {
    ByteVector payload;
    // The header chunk carries only the build value.
    appendU32(payload, build);
    ByteVector out;
    appendChunk(out, "TUFA", payload);
    return out;
}

ByteVector TufaClassWriter::write() {
    // These payloads are built before the pool chunk because they add member names, descriptors
    // and class names to the pool.
    const ByteVector fields = fieldPayload();
    const ByteVector methods = methodPayload();
    const ByteVector header = classPayload();
    const ByteVector trees = treePayload();
    // Chunk order is the TUFA header, then CONS, FILD, MTHD, CLSS and TREE.
    ByteVector out = this->header();
    appendChunk(out, "CONS", consPayload());
    appendChunk(out, "FILD", fields);
    appendChunk(out, "MTHD", methods);
    appendChunk(out, "CLSS", header);
    appendChunk(out, "TREE", trees);
    return out;
}

}  // namespace velk::tufa
