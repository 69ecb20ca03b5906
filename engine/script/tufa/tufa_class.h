// One class record of a compiled script file (TUFA), as read from the bytes:
// the constant pool, the member tables, the class header and the code trees,
// with the lookups that turn constant indices into texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/tufa/tufa_opcodes.h"

namespace velk::tufa {

// Marks an absent index (no superclass, no tree).
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

enum class ConstantKind : std::uint32_t {
    Utf8 = 0,
    Resource = 3,
    Class = 4,
    Reference = 5,
    NameAndType = 7,
};

struct Constant {
    ConstantKind kind = ConstantKind::Utf8;
    std::string text;     // utf8
    std::uint32_t a = 0;  // resource: pack; class: name; reference: owner; nameAndType: name
    std::uint32_t b = 0;  // resource: id; reference: nameAndType; nameAndType: descriptor
};

// Modifier bits of fields and methods, in the order they are written.
enum MemberFlag : std::uint32_t {
    kPublic = 1,
    kProtected = 2,
    kPrivate = 4,
    kStatic = 8,
    kAbstract = 16,
    kFinal = 32,
    kNative = 64,
    kSynchronized = 128,
};

struct Member {
    std::uint32_t flags = 0;
    std::uint32_t name = 0;        // utf8 constant
    std::uint32_t descriptor = 0;  // utf8 constant
    std::uint32_t tree = kNone;    // field initializer or method body
    std::uint32_t locals = 0;      // methods only; carried, not interpreted
};

struct TreeInstruction {
    std::uint32_t index = 0;   // position in the tree
    std::uint32_t offset = 0;  // of the opcode within the TREE payload
    Op op = Op::End;
    std::uint16_t line = 0;
    bool hasImmediate = false;
    std::uint32_t immediate = 0;
};

using Tree = std::vector<TreeInstruction>;

struct Reference {
    std::string owner;  // class name with dots
    std::string name;
    std::string descriptor;
};

struct ResourceConstant {
    std::string pack;
    std::uint32_t id = 0;
};

class TufaClass {
public:
    std::uint32_t build = 0;
    std::vector<Constant> constants;
    std::vector<Member> staticFields;
    std::vector<Member> instanceFields;
    std::vector<Member> staticMethods;
    std::vector<Member> instanceMethods;
    std::uint32_t nameIndex = 0;
    std::uint32_t superIndex = kNone;
    std::vector<std::uint32_t> interfaceIndices;
    bool isInterface = false;
    std::vector<Tree> trees;

    // Each lookup fails when the constant is missing or of another kind.
    Result<std::string> utf8(std::uint32_t index) const;
    Result<std::string> className(std::uint32_t index) const;
    Result<Reference> reference(std::uint32_t index) const;
    Result<ResourceConstant> resource(std::uint32_t index) const;
    Result<std::string> name() const { return className(nameIndex); }
    // Absent when the class has no superclass.
    Result<std::optional<std::string>> superName() const;

private:
    const Constant* constant(std::uint32_t index, ConstantKind kind) const;
};

}  // namespace velk::tufa
