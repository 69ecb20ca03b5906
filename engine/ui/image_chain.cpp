/*
 * Follows a chain of entries within one resource pack, starting at id. Each entry either gives a
 * non-empty "sourcefile" or names the next entry through a "texture" hex id. Pending errors from
 * the store are returned unchanged, while every other failure becomes a message naming the pack
 * and the starting id. A chain stops when it repeats an entry or runs past kImageChainSteps.
 */
#include "engine/ui/image_chain.h"

#include <charconv>
#include <format>
#include <optional>
#include <set>

#include "engine/data/entry_properties.h"

namespace velk::ui {

namespace {

// "0x" and hex digits, as a "texture" key names another entry.
std::optional<std::uint32_t> hexId(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // At least one digit must follow "0x" or "0X". For example, " 0x1A " is trimmed and gives 26.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    std::uint32_t value = 0;
    // All digits must be consumed, so trailing text fails. A value too large for 32 bits sets an
    // error and also gives nullopt.
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

Result<std::string> imageSourceFile(ResourceStore& resources, std::string_view pack, std::uint32_t id) {
    const std::string noSource = std::format("OSD resource {}:{} has no sourcefile", pack, id);
    std::set<std::uint32_t> seen;
    std::uint32_t at = id;
    for (;;) {
        Result<ResolvedResource> resolved = resources.resource(pack, at);
        if (!resolved) {
            // A pending error is returned as is and not folded into the failure message.
            if (resolved.error().isPending()) return std::unexpected(resolved.error());
            return fail(noSource + ": " + resolved.error().message());
        }
        seen.insert(at);
        const EntryProperties properties = parseEntryProperties(resolved->entry->data);
        // An empty sourcefile counts as absent, so the texture link is tried next.
        if (std::optional<std::string> source = properties.first("sourcefile"); source && !source->empty()) return *source;
        const std::optional<std::string> texture = properties.first("texture");
        const std::optional<std::uint32_t> next = texture ? hexId(*texture) : std::nullopt;
        // A chain that comes back to an entry it saw, or goes on too long, ends here.
        if (!next || seen.contains(*next) || seen.size() > kImageChainSteps) return fail(noSource);
        at = *next;
    }
}

}  // namespace velk::ui
