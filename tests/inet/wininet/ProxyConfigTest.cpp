// The proxy a preconfigured session takes, from the user's registry file and http_proxy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "inet/wininet/ProxyConfig.h"
#include "support/TempDir.h"

namespace {

using wininet::ProxyConfig;

struct Case {
    const char* name;
    const char* settings;   // lines of the Internet Settings key; null: no key
    const char* httpProxy;  // null: unset
    ProxyConfig expected;
};

ProxyConfig Config(std::string http, std::string https, std::string user = "",
                   std::string password = "") {
    ProxyConfig config;
    config.http = std::move(http);
    config.https = std::move(https);
    config.user = std::move(user);
    config.password = std::move(password);
    return config;
}

ProxyConfig WithBypass(ProxyConfig config, std::string bypass) {
    config.hasBypass = true;
    config.bypass = std::move(bypass);
    return config;
}

const Case kCases[] = {
    {"nothing configured", nullptr, nullptr, Config("", "")},
    {"one proxy for all", "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"127.0.0.1:8888\"\n",
     nullptr, Config("127.0.0.1:8888", "127.0.0.1:8888")},
    {"switched off", "\"ProxyEnable\"=dword:00000000\n\"ProxyServer\"=\"127.0.0.1:8888\"\n",
     "http://u:p@127.0.0.1:8888", Config("", "")},
    {"per scheme",
     "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"http=p1:81; https=p2:82;ftp=p3:83\"\n",
     nullptr, Config("p1:81", "p2:82")},
    {"secure only", "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"https=p2:82\"\n", nullptr,
     Config("", "p2:82")},
    {"bypass list",
     "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"p:1\"\n"
     "\"ProxyOverride\"=\"*.corp.example;intranet;<local>\"\n",
     nullptr, WithBypass(Config("p:1", "p:1"), ".corp.example,intranet")},
    {"credentials in the key",
     "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"p:1\"\n"
     "\"ProxyUserName\"=\"alice\"\n\"ProxyPassword\"=\"s3cret\"\n",
     "http://bob:other@p:1", Config("p:1", "p:1", "alice", "s3cret")},
    {"credentials of http_proxy, escaped", nullptr, "http://u%40x:p%3Aw@10.0.0.1:3128/",
     Config("10.0.0.1:3128", "10.0.0.1:3128", "u@x", "p:w")},
    {"http_proxy names another proxy", "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"p:1\"\n",
     "http://u:p@q:2", Config("p:1", "p:1")},
};

TEST(WinInetProxyConfig, PreconfiguredSettings) {
    for (const Case& c : kCases) {
        TempDir dir;
        std::string user = "REGEDIT4\n\n";
        if (c.settings != nullptr) {
            user +=
                "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                "Settings]\n";
            user += c.settings;
        }
        dir.Write("user.reg", user);
        if (c.httpProxy != nullptr) {
            setenv("http_proxy", c.httpProxy, 1);
        } else {
            unsetenv("http_proxy");
        }
        auto registry = OpenFileRegistry(dir / "machine.reg", dir / "user.reg");
        const ProxyConfig got = wininet::ReadPreconfiguredProxy(*registry, getenv("http_proxy"));
        EXPECT_EQ(got.http, c.expected.http) << c.name;
        EXPECT_EQ(got.https, c.expected.https) << c.name;
        EXPECT_EQ(got.hasBypass, c.expected.hasBypass) << c.name;
        EXPECT_EQ(got.bypass, c.expected.bypass) << c.name;
        EXPECT_EQ(got.user, c.expected.user) << c.name;
        EXPECT_EQ(got.password, c.expected.password) << c.name;
    }
    unsetenv("http_proxy");
}

}  // namespace
