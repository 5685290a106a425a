// The socket client against real servers on 127.0.0.1: lighttpd directly, tinyproxy with Basic
// authentication in front of it, and many requests at once.
#include <dirent.h>
#include <string.h>

#include <thread>
#include <vector>

#include "ClientFixture.h"
#include "GzipBytes.h"
#include "SameBytes.h"
#include "TestData.h"
#include "WebSite.h"

namespace {

const std::string kHello = "hello from lighttpd\n";
// Large enough that its decoding faults its output in on a second thread.
const std::string kText = TextLike(6 << 20);

class ServerTest : public ClientTest {
  protected:
    static void SetUpTestSuite() {
        web_ = new WebSite({{"hello.txt", kHello},
                            {"text.txt.gz", GzipBytes(kText, Z_BEST_COMPRESSION)},
                            {"big.bin", Noise(200000)},
                            {"large.bin", Noise(8 << 20, 3)}});
        proxy_ = new Tinyproxy("proxyuser", "proxypass", kNoVia);
    }
    static void TearDownTestSuite() {
        delete proxy_;
        delete web_;
    }
    static WebSite* web_;
    static Tinyproxy* proxy_;
};
WebSite* ServerTest::web_ = nullptr;
Tinyproxy* ServerTest::proxy_ = nullptr;

TEST_F(ServerTest, DirectRequests) {
    struct Case {
        const char* name;
        const char* verb;
        const char* path;
        std::string headers;
        std::string body;
        uint32_t result;
        std::string status;        // start of the delivered header block
        std::string expectedBody;  // "*": not compared
    };
    const Case cases[] = {
        {"static file", "GET", "/hello.txt", "", "", 0, "HTTP/1.0 200 OK\r\n", kHello},
        {"large file", "GET", "/large.bin", "", "", 0, "HTTP/1.0 200 OK\r\n", Noise(8 << 20, 3)},
        {"pre-gzipped file decoded", "GET", "/text.txt.gz", "", "", 0, "HTTP/1.0 200 OK\r\n",
         kText},
        {"missing file", "GET", "/missing.txt", "", "", 12003, "HTTP/1.0 404 Not Found\r\n", "*"},
        {"301 followed", "GET", "/r301", "", "", 0, "HTTP/1.0 200 OK\r\n", kHello},
        {"302 followed", "GET", "/r302", "", "", 0, "HTTP/1.0 200 OK\r\n", kHello},
        {"307 relative followed", "GET", "/dir/r307", "", "", 0, "HTTP/1.0 200 OK\r\n", kHello},
        {"redirect loop", "GET", "/loop", "", "", QUARINET_ERROR_REDIRECT_LIMIT,
         "HTTP/1.0 302 Found\r\n", "*"},
        {"authentication asked", "GET", "/private/secret.txt", "", "", 0,
         "HTTP/1.0 401 Unauthorized\r\n", "*"},
        {"authentication given", "GET", "/private/secret.txt",
         "Authorization: Basic d2VidXNlcjp3ZWJwYXNz\r\n", "", 0, "HTTP/1.0 200 OK\r\n", "secret\n"},
        {"body without its length gets one", "POST", "/echo.cgi?x=1",
         "Content-Type: text/plain\r\n", "posted body", 0, "HTTP/1.0 200 OK\r\n",
         "method=POST\nuri=/echo.cgi?x=1\ntype=text/plain\nlength=11\nproxy-authorization=\n\n"
         "posted body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Direct mode with proxy credentials on record: they must not reach the server.
        auto request = MakeRequest(0, "127.0.0.1", proxy_->port(), 1, "proxyuser", "proxypass");
        Outcome out =
            Exchange(*request, "127.0.0.1", web_->port(), c.path, c.headers, c.verb, c.body);
        EXPECT_EQ(c.result, out.result) << QuarInetGetErrorDescription(out.result);
        EXPECT_EQ(c.status, out.Headers().substr(0, c.status.size()));
        if (c.expectedBody != "*") {
            EXPECT_TRUE(SameBytes(c.expectedBody, out.Body()));
        }
    }
}

TEST_F(ServerTest, ThroughTheProxy) {
    struct Case {
        const char* name;
        int auth;
        const char* password;
        std::string status;
        std::string body;  // "*": not compared
    };
    const Case cases[] = {
        {"no credentials", 0, "", "HTTP/1.0 407 ", "*"},
        // tinyproxy answers refused credentials with 401; either challenge is delivered.
        {"wrong credentials", 1, "wrong", "HTTP/1.0 401 ", "*"},
        {"credentials", 1, "proxypass", "HTTP/1.0 200 OK\r\n", kHello},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = MakeRequest(1, "127.0.0.1", proxy_->port(), c.auth, "proxyuser", c.password);
        Outcome out = Exchange(*request, "127.0.0.1", web_->port(), "/hello.txt");
        EXPECT_EQ(0u, out.result) << QuarInetGetErrorDescription(out.result);
        EXPECT_EQ(c.status, out.Headers().substr(0, c.status.size())) << out.Headers();
        if (c.body != "*") {
            EXPECT_EQ(c.body, out.Body());
        }
    }
}

size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// The server runs in a process of its own, so this process's descriptors are the client's.
TEST_F(ServerTest, SecondSendClosesTheFirstSocket) {
    auto request = MakeRequest();
    ASSERT_EQ(
        0u, request->Send("127.0.0.1", web_->port(), "GET", "/hello.txt", nullptr, 0, nullptr, 0));
    const size_t open = OpenDescriptors();
    ASSERT_EQ(
        0u, request->Send("127.0.0.1", web_->port(), "GET", "/hello.txt", nullptr, 0, nullptr, 0));
    EXPECT_EQ(open, OpenDescriptors());
    request.reset();
    EXPECT_EQ(open - 1, OpenDescriptors());
}

TEST_F(ServerTest, SixtyFourWorkersAtOnce) {
    constexpr int kWorkers = 64;
    const std::string expected = Noise(200000);
    struct Slot {
        std::unique_ptr<QuarInetHttpRequest> request;
        QuarInetThread thread = nullptr;
        char* headers = nullptr;
        char* body = nullptr;
        uint32_t headersLength = 0, bodyLength = 0, result = 1;
    };
    std::vector<Slot> slots(kWorkers);
    // Half of them look the server's name up, at the same time.
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        s.request = MakeRequest();
        s.thread = s.request->OpenUrl(i % 2 == 0 ? "127.0.0.1" : "localhost", web_->port(), "GET",
                                      "/big.bin", nullptr, 0, nullptr, 0, &s.headers,
                                      &s.headersLength, &s.body, &s.bodyLength, &s.result);
        ASSERT_NE(nullptr, s.thread);
    }
    for (Slot& s : slots) {
        ASSERT_EQ(QUARINET_WAIT_OBJECT_0, QuarInetWaitForThread(s.thread, 60000));
        QuarInetCloseThread(s.thread);
        LibraryBuffer<char> headers(s.headers), body(s.body);
        EXPECT_EQ(0u, s.result);
        EXPECT_TRUE(SameBytes(expected, std::string(s.body, s.bodyLength)));
    }
}

}  // namespace
