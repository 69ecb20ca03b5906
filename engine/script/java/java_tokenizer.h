// The tokenizer of the script dialect: source text (UTF-8) to tokens.
//
// Positions count lines from 1 and columns from 1 in UTF-16 code units, the
// unit the scripts' own tools count in. The list always ends with an "eof"
// token whose text is "<eof>".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/result.h"

namespace velk::java {

enum class TokenKind : std::uint8_t { Symbol, Id, Number, String, Resource, Eof };

std::string_view tokenKindName(TokenKind kind);

struct Token {
    TokenKind kind = TokenKind::Eof;
    std::string_view text;  // a view into the source text (or "<eof>")
    int line = 1;
    int column = 1;
};

// Fails with "Unclosed comment at {line}:{column}", "Unclosed string at
// {line}:{column}" or "Unexpected character {json} at {line}:{column}".
// The tokens view the source, which must outlive them.
Result<std::vector<Token>> tokenize(std::string_view source);

// The keywords: never accepted where an identifier is required.
bool isKeyword(std::string_view word);
// void, int, float, double, boolean, byte, char, short, long.
bool isPrimitiveTypeName(std::string_view word);

}  // namespace velk::java
