/*
 * Checks the entry property parser through payloads made by propertyPayload. It covers key
 * lower-casing, value trimming and line counting, the separator and comment forms, and the NUL
 * rule that marks a payload binary. It also covers first and list lookups, hexadecimal resource
 * references and FILE blocks. Each case uses only the public functions, and failure messages print
 * the input text, so a change to a parsing rule shows up against the exact text that broke.
 */
#include "engine/data/entry_properties.h"

#include <gtest/gtest.h>

#include "engine/data/rpak_writer.h"

namespace velk {
namespace {

EntryProperties parse(std::string_view text) { return parseEntryProperties(propertyPayload(text)); }

TEST(EntryProperties, ReadsKeysValuesAndLineNumbers) {
    const auto properties = parse("SourceFile = a.png ; a comment\r\n\n  texture 0x10 // note\nmesh\t0x20\nlonely\n=x\n");
    ASSERT_EQ(properties.all().size(), 3u);
    EXPECT_EQ(properties.all()[0].key, "sourcefile");
    EXPECT_EQ(properties.all()[0].value, "a.png");
    EXPECT_EQ(properties.all()[0].line, 1u);
    EXPECT_EQ(properties.all()[1].key, "texture");
    EXPECT_EQ(properties.all()[1].value, "0x10");
    EXPECT_EQ(properties.all()[1].line, 3u);
    EXPECT_EQ(properties.all()[2].value, "0x20");
    EXPECT_EQ(properties.all()[2].line, 4u);
}

TEST(EntryProperties, SeparatorFormsAndComments) {
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"sourcefile = a.png ;comment", "sourcefile", "a.png"},
        {"sourcefile=a.png", "sourcefile", "a.png"},
        {"sourcefile =a b c", "sourcefile", "a b c"},
        {"key value // comment ; too", "key", "value"},
        {"key a;b // c", "key", "a"},
        {"key a//b ; c", "key", "a"},
        {"key =", "key", ""},
        {"Name\tSome Car  ", "name", "Some Car"},
        {"caf\xc3\xa9 cr\xc3\xa8me", "caf\xc3\xa9", "cr\xc3\xa8me"},  // written as windows-1252, read back as UTF-8
    };
    // Whichever of ";" and "//" comes first ends the value, even inside a word, so "a;b" and
    // "a//b" keep only "a". A separator with nothing after it gives an empty value.
    for (const auto& c : cases) {
        const auto properties = parse(c.text);
        ASSERT_EQ(properties.all().size(), 1u) << c.text;
        EXPECT_EQ(properties.all()[0].key, c.key) << c.text;
        EXPECT_EQ(properties.all()[0].value, c.value) << c.text;
    }
    // A lone key, a bare comment, blank space and a value with no key each give no property at
    // all.
    for (const char* none : {"", "; only a comment", "// x", "key", "   ", "=value"}) {
        EXPECT_TRUE(parse(none).empty()) << none;
    }
}

TEST(EntryProperties, NulBytesMakeAPayloadBinaryExceptAtTheEnd) {
    std::vector<std::uint8_t> payload = propertyPayload("sourcefile a.png\n");
    // A single NUL after the text is the one allowed trailing byte and leaves the properties
    // unchanged.
    payload.push_back(0);
    EXPECT_EQ(parseEntryProperties(payload).first("sourcefile"), "a.png");
    EXPECT_EQ(textProperties(payload)->first("sourcefile"), "a.png");
    // The same text with a NUL at offset 3 has it before the end, so the whole payload now counts
    // as binary.
    payload.insert(payload.begin() + 3, 0);
    EXPECT_TRUE(parseEntryProperties(payload).empty());
    // Binary and empty payloads have no property list at all; a lone NUL is empty text.
    EXPECT_FALSE(textProperties(payload).has_value());
    EXPECT_FALSE(textProperties({}).has_value());
    const std::uint8_t nul[] = {0};
    ASSERT_TRUE(textProperties(nul).has_value());
    EXPECT_TRUE(textProperties(nul)->empty());
}

TEST(EntryProperties, FirstAndListLookups) {
    // The last line has no newline and is still read. Duplicated keys keep their order for list
    // and the earliest value for first.
    const auto properties = parse("texture 0x1\ntexture 0x2\nmesh 0x3\nmesh 0x4");
    EXPECT_EQ(properties.first("mesh"), "0x3");
    EXPECT_EQ(properties.list("texture"), (std::vector<std::string>{"0x1", "0x2"}));
    EXPECT_EQ(properties.first("render"), std::nullopt);
}

TEST(ResourceReference, HexadecimalOnly) {
    const struct {
        const char* text;
        std::uint32_t id;
    } good[] = {{"0x12", 0x12}, {"0XaBc", 0xabc}, {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0x00000001", 1}};
    for (const auto& c : good) EXPECT_EQ(parseResourceReference(c.text).value(), c.id) << c.text;
    // Each of these fails and echoes its own text: no "0x", no digits, a non-hex digit, a value
    // needing 33 bits, a leading space, and empty text.
    for (const char* bad : {"12", "0x", "0x1G", "x12", "0x100000000", " 0x1", ""}) {
        const auto result = parseResourceReference(bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().message(), std::string("Unsupported resource reference: ") + bad);
    }
}

TEST(FileBlocks, NamedTextsWithTheirProperties) {
    const auto blocks = parseFileBlocks(propertyPayload(
        "head <FILE  one.txt >a 1\nb 2</FILE> between <file two>\r\nc 3\r\n</file><FILEX bad></FILE>"));
    // "<FILEX" is not a FILE tag, so only two blocks come back. Text outside the tags, such as
    // "head" and "between", belongs to no block.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].name, "one.txt");
    // The body keeps its inner newline exactly as written; only the name is trimmed.
    EXPECT_EQ(blocks[0].body, "a 1\nb 2");
    EXPECT_EQ(blocks[0].properties.first("b"), "2");
    EXPECT_EQ(blocks[1].name, "two");
    // The second body has "\r\n" line ends, and its property still reads as "3" because the "\r"
    // is dropped.
    EXPECT_EQ(blocks[1].properties.first("c"), "3");
    // A block with no closing tag yields no block at all.
    EXPECT_TRUE(parseFileBlocks(propertyPayload("<FILE x>unterminated")).empty());
}

}  // namespace
}  // namespace velk
