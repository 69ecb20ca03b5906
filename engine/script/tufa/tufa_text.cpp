/*
 * join stores a fragment as a node whose parts are either ranges of one shared character buffer or
 * ids of earlier nodes, and it caches the total length. appendTo flattens a node depth-first, and
 * str and equals build on it. clear drops everything, so every Text handed out before becomes
 * invalid.
 */
#include "engine/script/tufa/tufa_text.h"

namespace velk::tufa {

Text TextArena::join(std::span<const Piece> pieces) {
    Node node{parts_.size(), static_cast<std::uint32_t>(pieces.size()), 0};
    for (const Piece& piece : pieces) {
        if (piece.isNode) {
            parts_.push_back(Part{0, 0, piece.node});
            // A nested node always exists already, because ids are handed out only after
            // push_back; that also rules out cycles.
            node.length += nodes_[piece.node].length;
        } else {
            parts_.push_back(Part{chars_.size(), piece.literal.size(), kLiteral});
            chars_ += piece.literal;
            node.length += piece.literal.size();
        }
    }
    nodes_.push_back(node);
    return Text{static_cast<std::uint32_t>(nodes_.size() - 1)};
}

void TextArena::appendTo(std::string& out, Text text) const {
    // An explicit stack: fragments can nest as deep as the tree is long.
    out.reserve(out.size() + length(text));
    walk_.clear();
    walk_.emplace_back(text.id, 0);
    while (!walk_.empty()) {
        auto& [nodeId, next] = walk_.back();
        const Node& node = nodes_[nodeId];
        if (next == node.partCount) {
            walk_.pop_back();
            continue;
        }
        const Part& part = parts_[node.firstPart + next];
        // next is advanced before a child is pushed, because emplace_back may reallocate walk_ and
        // leave this reference dangling.
        ++next;
        if (part.node == kLiteral) {
            out.append(chars_, part.offset, part.length);
        } else {
            walk_.emplace_back(part.node, 0);
        }
    }
}

std::string TextArena::str(Text text) const {
    std::string out;
    appendTo(out, text);
    return out;
}

bool TextArena::equals(Text text, std::string_view other) const {
    return length(text) == other.size() && str(text) == other;
}

void TextArena::clear() {
    chars_.clear();
    parts_.clear();
    nodes_.clear();
}

}  // namespace velk::tufa
