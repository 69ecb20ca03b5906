/*
 * Table test of isCrossSiteRequest. Each case is a header list and its expected verdict. The cases
 * cover same and different origins, host case, https, look-alike suffixes, the "null" origin,
 * Sec-Fetch-Site values and a missing Host.
 */
#include "host/core/cross_site.h"

#include <gtest/gtest.h>

namespace velk::host {
namespace {

TEST(CrossSite, OnlyAnotherOriginOrACrossSiteFetchIsCrossSite) {
    struct Case {
        std::vector<Header> headers;
        bool crossSite;
    };
    const Case cases[] = {
        {{{"Host", "127.0.0.1:8123"}}, false},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "http://127.0.0.1:8123"}}, false},
        {{{"Host", "LocalHost:8123"}, {"origin", "http://localhost:8123"}}, false},
        {{{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "same-origin"}}, false},
        {{{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "none"}}, false},
        {{{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "cross-site"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Sec-Fetch-Site", "Cross-Site"}, {"Origin", "http://127.0.0.1:8123"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "http://evil.example"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "http://127.0.0.1:9000"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "http://localhost:8123"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "https://127.0.0.1:8123"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "http://127.0.0.1:8123.evil.example"}}, true},
        {{{"Host", "127.0.0.1:8123"}, {"Origin", "null"}}, true},
        {{{"Origin", "http://127.0.0.1:8123"}}, true},
    };
    for (const Case& c : cases) {
        HttpRequest request{.headers = c.headers};
        std::string what;
        // Joins the case's headers into one string so that a failed expectation shows which case
        // broke.
        for (const auto& [name, value] : c.headers) what += name + ": " + value + "; ";
        EXPECT_EQ(isCrossSiteRequest(request), c.crossSite) << what;
    }
}

}  // namespace
}  // namespace velk::host
