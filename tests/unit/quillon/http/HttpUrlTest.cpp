#include "quillon/http/HttpURL.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Quillon::InvalidArgumentException;
using Quillon::Http::ParseHttpURL;
using testing::Values;

namespace {

struct GoodUrl
{
    std::string url;
    bool isHttps;
    std::string host;
    int port;
    std::string path;
};

class GoodUrls : public testing::TestWithParam<GoodUrl>
{};

// [RFC 9112 3.2.1]
// [RFC 3986 3.2.2], [RFC 9110 4.2]
TEST_P(GoodUrls, AreTakenApart)
{
    bool isHttps = !GetParam().isHttps;
    std::string host;
    int port = 0;
    std::string path;
    ParseHttpURL(GetParam().url, isHttps, host, port, path);
    EXPECT_EQ(GetParam().isHttps, isHttps);
    EXPECT_EQ(GetParam().host, host);
    EXPECT_EQ(GetParam().port, port);
    EXPECT_EQ(GetParam().path, path);
}

INSTANTIATE_TEST_SUITE_P(
    ParseHttpURL,
    GoodUrls,
    Values(
        GoodUrl{
            "https://sts.example.com/sts/STSService",
            true,
            "sts.example.com",
            443,
            "/sts/STSService"},
        GoodUrl{"http://sts.example.com/", false, "sts.example.com", 80, "/"},
        GoodUrl{"https://sts.example.com", true, "sts.example.com", 443, "/"},
        GoodUrl{"HTTPS://STS.Example.COM:7444/a", true, "STS.Example.COM", 7444, "/a"},
        GoodUrl{"http://127.0.0.1:8080/a?b=c&d=%20", false, "127.0.0.1", 8080, "/a?b=c&d=%20"},
        GoodUrl{"https://3par/", true, "3par", 443, "/"},
        GoodUrl{"https://sts.0xg/", true, "sts.0xg", 443, "/"},
        GoodUrl{"https://host?x", true, "host", 443, "/?x"},
        GoodUrl{"https://[::1]/a", true, "::1", 443, "/a"},
        GoodUrl{"https://[2001:db8::7]:65535/a", true, "2001:db8::7", 65535, "/a"},
        GoodUrl{"http://h:1/a/../b//c", false, "h", 1, "/a/../b//c"},
        GoodUrl{"http://my_host-1/a", false, "my_host-1", 80, "/a"}));

struct BadUrl
{
    std::string url;
    std::string problem;
};

class BadUrls : public testing::TestWithParam<BadUrl>
{};

// [RFC 1035 2.3.4]
TEST_P(BadUrls, AreRefusedWithTheReason)
{
    bool isHttps = true;
    std::string host = "untouched";
    int port = 7;
    std::string path = "untouched";
    try {
        ParseHttpURL(GetParam().url, isHttps, host, port, path);
        FAIL() << "accepted";
    } catch (const InvalidArgumentException& error) {
        EXPECT_EQ(
            "Invalid argument : The URL is malformed: " + GetParam().problem + ".",
            std::string(error.what()));
    }
    EXPECT_EQ("untouched", host);
    EXPECT_EQ("untouched", path);
    EXPECT_EQ(7, port);
}

const std::string NoScheme = "it does not begin with \"https://\" or \"http://\"";
const std::string BadPort = "its port does not lie between 1 and 65535";
const std::string BadPath = "its path has a character that must be percent-encoded";

std::string NoHost(const std::string& host)
{
    return "\"" + host + "\" is not a host name or IP address";
}

INSTANTIATE_TEST_SUITE_P(
    ParseHttpURL,
    BadUrls,
    Values(
        BadUrl{"", NoScheme},
        BadUrl{"sts.example.com/sts", NoScheme},
        BadUrl{"ftp://host/", NoScheme},
        BadUrl{"file:///etc/passwd", NoScheme},
        BadUrl{" https://host/", NoScheme},
        BadUrl{"https:/host/", NoScheme},
        BadUrl{"https://", NoHost("")},
        BadUrl{"https:///path", NoHost("")},
        BadUrl{"https://:443/", NoHost("")},
        BadUrl{"https://.example.com/", NoHost(".example.com")},
        BadUrl{"https://example.com./", NoHost("example.com.")},
        BadUrl{"https://*.example.com/", NoHost("*.example.com")},
        BadUrl{"https://a..b/", NoHost("a..b")},
        BadUrl{"https://ho st/", NoHost("ho st")},
        BadUrl{"https://h\xC3\xB6st/", NoHost("h\xC3\xB6st")},
        BadUrl{"https://127.1/", NoHost("127.1")},
        BadUrl{"https://2130706433/", NoHost("2130706433")},
        BadUrl{"https://0x7f000001/", NoHost("0x7f000001")},
        BadUrl{"https://sts.0x/", NoHost("sts.0x")},
        BadUrl{"https://1.2.3.4.5/", NoHost("1.2.3.4.5")},
        BadUrl{"https://::1/", NoHost(":")},
        BadUrl{"https://[::1/", NoHost("[::1")},
        BadUrl{"https://[127.0.0.1]/", NoHost("127.0.0.1")},
        BadUrl{"https://[fe80::1%25eth0]/", NoHost("fe80::1%25eth0")},
        BadUrl{"https://" + std::string(64, 'a') + "/", NoHost(std::string(64, 'a'))},
        BadUrl{"https://user:secret@host/", "it has a user name or password"},
        BadUrl{"https://user@host/", "it has a user name or password"},
        BadUrl{"https://host:/", BadPort},
        BadUrl{"https://host:0/", BadPort},
        BadUrl{"https://host:65536/", BadPort},
        BadUrl{"https://host:-1/", BadPort},
        BadUrl{"https://host:+443/", BadPort},
        BadUrl{"https://host:44x/", BadPort},
        BadUrl{"https://host:99999999999999999999/", BadPort},
        BadUrl{"https://[::1]443/", BadPort},
        BadUrl{"https://host/a#b", "it has a fragment"},
        BadUrl{"https://host/a b", BadPath},
        BadUrl{"https://host/a\r\nX: y", BadPath},
        BadUrl{"https://host/\xC3\xA9", BadPath},
        BadUrl{"https://host/a\\b", BadPath}));

TEST(ParseHttpURL, RefusesAHostWithANulCharacter)
{
    // Code that stops at the NUL would connect to another host than the one that was judged.
    bool isHttps = true;
    std::string host;
    int port = 0;
    std::string path;
    EXPECT_THROW(
        ParseHttpURL(std::string("https://ho\0st/", 14), isHttps, host, port, path),
        InvalidArgumentException);
}

} // namespace
