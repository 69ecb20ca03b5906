/*
 * Table-driven checks of percent decoding, query lookup and loopback host recognition, each
 * failure printed with its input.
 */
#include "host/core/url_text.h"

#include <gtest/gtest.h>

namespace velk::host {
namespace {

TEST(UrlText, PercentDecodingKeepsBadEscapesAndReplacesBadUtf8) {
    // "%ED%A0%80" encodes a surrogate, which UTF-8 does not allow, so each of its three bytes
    // becomes U+FFFD.
    const struct {
        const char* in;
        bool plus;
        const char* out;
    } cases[] = {
        {"/a%20b", false, "/a b"},
        {"a+b", false, "a+b"},
        {"a+b", true, "a b"},
        {"%zz%4", false, "%zz%4"},
        {"%C3%A9", false, "\u00E9"},
        {"%FF", false, "\uFFFD"},
        {"%C3", false, "\uFFFD"},
        {"%E2%82", false, "\uFFFD\uFFFD"},
        {"%ED%A0%80", false, "\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in, c.plus), c.out) << c.in;
}

TEST(UrlText, QueryParameterTakesTheFirstExactKey) {
    EXPECT_EQ(queryParameter("path=cars%2Fa+b.rpk", "path"), "cars/a b.rpk");
    // Keys compare exactly, so "Path" is skipped and the first "path" gives "yes"; a key without
    // "=" gives an empty value, and the value keeps any later "=" signs.
    EXPECT_EQ(queryParameter("x=1&Path=no&path=yes&path=later", "path"), "yes");
    EXPECT_EQ(queryParameter("path", "path"), "");
    EXPECT_EQ(queryParameter("path=a=b", "path"), "a=b");
    EXPECT_EQ(queryParameter("", "path"), "");
    EXPECT_EQ(queryParameter("paths=x", "path"), "");
}

TEST(UrlText, OnlyLoopbackNamesAreLoopbackHosts) {
    for (const char* host : {"localhost", "LOCALHOST:8080", "127.0.0.1", "127.0.0.1:443", "127.1.2.3", "[::1]", "[::1]:9000"}) {
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    }
    for (const char* host : {"", "evil.example", "localhost.evil.example", "127.0.0.1.evil.example", "128.0.0.1",
                             "127.0.0", "127.0.0.256", "[::2]", "[::1]x", "localhost:", "localhost:99999",
                             "localhost:80x", "0.0.0.0", "10.0.0.1:80"}) {
        EXPECT_FALSE(isLoopbackHost(host)) << host;
    }
}

}  // namespace
}  // namespace velk::host
