/*
 * Typed lookups into a class's constant pool. constant() returns null when the index is out of
 * range or the entry has another kind, and each accessor turns that into an error. The accessors
 * chain through indices: a Class entry's a is a UTF8 index, a Reference's a is a Class entry, and
 * its b is a NameAndType whose a and b are the UTF8 name and descriptor.
 */
#include "engine/script/tufa/tufa_class.h"

#include <format>

namespace velk::tufa {

const Constant* TufaClass::constant(std::uint32_t index, ConstantKind kind) const {
    if (index >= constants.size() || constants[index].kind != kind) return nullptr;
    return &constants[index];
}

Result<std::string> TufaClass::utf8(std::uint32_t index) const {
    const Constant* found = constant(index, ConstantKind::Utf8);
    // The message names the class header's own name index: that is the only
    // context a bare constant lookup has.
    if (!found) return fail(std::format("{}: expected UTF8 constant {}", nameIndex, index));
    return found->text;
}

Result<std::string> TufaClass::className(std::uint32_t index) const {
    const Constant* found = constant(index, ConstantKind::Class);
    if (!found) return fail(std::format("Expected class constant {}", index));
    return utf8(found->a);
}

Result<Reference> TufaClass::reference(std::uint32_t index) const {
    const Constant* found = constant(index, ConstantKind::Reference);
    if (!found) return fail(std::format("Expected reference constant {}", index));
    Reference out;
    out.owner = TRY(className(found->a));
    const Constant* nameAndType = constant(found->b, ConstantKind::NameAndType);
    if (!nameAndType) return fail(std::format("Expected name/type constant {}", found->b));
    out.name = TRY(utf8(nameAndType->a));
    out.descriptor = TRY(utf8(nameAndType->b));
    return out;
}

Result<ResourceConstant> TufaClass::resource(std::uint32_t index) const {
    const Constant* found = constant(index, ConstantKind::Resource);
    if (!found) return fail(std::format("Expected resource constant {}", index));
    // The second field of a resource constant is passed through raw, without any lookup.
    return ResourceConstant{TRY(utf8(found->a)), found->b};
}

Result<std::optional<std::string>> TufaClass::superName() const {
    // A superIndex of kNone gives an empty optional rather than an error, so a class with no
    // parent loads.
    if (superIndex == kNone) return std::optional<std::string>();
    return std::optional<std::string>(TRY(className(superIndex)));
}

}  // namespace velk::tufa
