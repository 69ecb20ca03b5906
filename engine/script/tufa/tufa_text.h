// Source text fragments of the method decompiler. Expressions are built
// bottom-up by wrapping operands ("(" left " + " right ")"); copying the
// operands at every step would make long expressions quadratic, so a fragment
// is a node that refers to its parts and is flattened once, when its
// statement is written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::tufa {

struct Text {
    std::uint32_t id = 0;
    friend bool operator==(Text, Text) = default;
};

// A literal piece or a fragment inside a new fragment.
struct Piece {
    Piece(std::string_view literal) : literal(literal) {}
    Piece(const char* literal) : literal(literal) {}
    Piece(const std::string& literal) : literal(literal) {}
    Piece(Text text) : node(text.id), isNode(true) {}

    std::string_view literal;
    std::uint32_t node = 0;
    bool isNode = false;
};

class TextArena {
public:
    // Literal pieces are copied, so they may point at temporary strings.
    Text join(std::span<const Piece> pieces);
    Text join(std::initializer_list<Piece> pieces) { return join(std::span(pieces.begin(), pieces.size())); }
    Text text(std::string_view literal) { return join({Piece(literal)}); }

    std::uint64_t length(Text text) const { return nodes_[text.id].length; }
    void appendTo(std::string& out, Text text) const;
    std::string str(Text text) const;
    bool equals(Text text, std::string_view other) const;

    void clear();

private:
    static constexpr std::uint32_t kLiteral = 0xFFFFFFFF;
    struct Part {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint32_t node;  // kLiteral for characters in chars_
    };
    struct Node {
        std::uint64_t firstPart;
        std::uint32_t partCount;
        std::uint64_t length;
    };

    std::string chars_;
    std::vector<Part> parts_;
    std::vector<Node> nodes_;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> walk_;
};

}  // namespace velk::tufa
