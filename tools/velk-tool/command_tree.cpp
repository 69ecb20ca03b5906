// velk-tool tree FILE CLASS TREE: the listing of one code tree of a class in
// a compiled script file. CLASS is the qualified name or, when that is
// unambiguous in the file, the simple name; TREE is the tree's index.
#include <charconv>
#include <cstdio>
#include <format>

#include "engine/script/tufa/tufa_reader.h"
#include "engine/script/tufa/tufa_tree.h"
#include "engine/script/tufa/tufa_types.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

Result<const tufa::TufaClass*> findClass(const std::vector<tufa::TufaClass>& classes, std::string_view wanted) {
    const tufa::TufaClass* bySimpleName = nullptr;
    int simpleMatches = 0;
    for (const tufa::TufaClass& each : classes) {
        const std::string name = TRY(each.name());
        if (name == wanted) return &each;
        if (tufa::simpleName(name) == wanted) {
            bySimpleName = &each;
            ++simpleMatches;
        }
    }
    if (simpleMatches == 1) return bySimpleName;
    return fail(std::format("Class {} is not in the file", wanted));
}

}  // namespace

int runTree(Arguments arguments) {
    if (arguments.size() != 3) return failWith(Error("usage: velk-tool tree FILE CLASS TREE"));
    std::uint32_t treeIndex = 0;
    const std::string_view indexText = arguments[2];
    const auto parsed = std::from_chars(indexText.data(), indexText.data() + indexText.size(), treeIndex);
    if (parsed.ec != std::errc() || parsed.ptr != indexText.data() + indexText.size()) {
        return failWith(Error(std::format("Invalid tree index {}", indexText)));
    }
    const auto bytes = readFile(arguments[0]);
    if (!bytes) return failWith(bytes.error());
    const auto classes = tufa::readTufaFile(*bytes);
    if (!classes) return failWith(classes.error());
    const auto found = findClass(*classes, arguments[1]);
    if (!found) return failWith(found.error());
    const tufa::TufaClass& tufa = **found;
    if (treeIndex >= tufa.trees.size()) {
        return failWith(Error(std::format("{}: tree {} is missing", MUST(tufa.name()), treeIndex)));
    }

    // The member that owns the tree names it in the listing.
    std::string methodName;
    std::string descriptor;
    for (const auto* list : {&tufa.staticMethods, &tufa.instanceMethods, &tufa.staticFields, &tufa.instanceFields}) {
        for (const tufa::Member& member : *list) {
            if (member.tree == treeIndex && methodName.empty()) {
                methodName = MUST(tufa.utf8(member.name));
                descriptor = MUST(tufa.utf8(member.descriptor));
            }
        }
    }
    const auto tree = tufa::decodeTree(tufa, treeIndex, methodName, descriptor);
    if (!tree) return failWith(tree.error());
    const std::string listing = tufa::listTree(*tree);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
}

}  // namespace velk::tool
