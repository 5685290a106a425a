// Set-up, login, main page and logout of quarnbxadmin, run as a web server runs it, with
// small prototype pages that show exactly the variables each page sets.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AdminPageFixture.h"
#include "admin/LoginThrottle.h"
#include "admin/PasswordHash.h"
#include "platform/Env.h"

namespace {

const std::string kSetupForm =
    "compname=Acme&sysopname=Jo+Smith&sysoptel=555&sysopemail=&pswd1=secret&pswd2=secret";

class SessionPages : public AdminPageFixture {
  protected:
    SessionPages() {
        site_.dir().Write("cgi/quar_init.htx", "INIT[<%err_msg%>]<%isonwin%>");
        site_.dir().Write("cgi/quar_prelogin.htx", "PRELOGIN[<%qa_lm_sm_name%>]");
        site_.dir().Write("cgi/quar_main.htx", "MAIN[<%err_msg%>][<%qa_lm_sm_name%>]");
        site_.dir().Write("cgi/quar_nbx_mess.def",
                          "=CATEGORY Security\nLOGGET_OTHER Taken by %i\n");
    }

    // Hides the fixture's Page: these tests choose the whole query string and the client.
    std::string Page(const char* query, const std::string& body = "",
                     const char* client = kClient) {
        return Answer(query, body, client);
    }

    std::vector<std::string> Events() const { return EventCodes(); }

    // The session token that the main page after a login shows: one of the server's own
    // making, never the token the login request carried.
    static std::string LoginToken(const std::string& page, const std::string& requestToken) {
        const std::string head = "MAIN[Pellmora version 3.0 (July 31 2009)][";
        EXPECT_EQ(page.rfind(head, 0), 0u) << page;
        const std::string token = page.substr(std::min(page.size(), head.size()));
        EXPECT_EQ(token.size(), 33u) << page;
        EXPECT_NE(token, requestToken + "]");
        return token.substr(0, token.size() - 1);
    }

    void Initialise(uint32_t timeout = 600) {
        AdminPageFixture::Initialise([&](ServerSettings& s) { s.inactivityTimeout = timeout; });
    }
};

}  // namespace

TEST_F(SessionPages, FirstPageOfANewServerIsTheSetUpForm) {
    EXPECT_EQ(Page(nullptr), "INIT[]1");
    EXPECT_EQ(Page(""), "INIT[]1");
}

TEST_F(SessionPages, FirstPageOfAnUninstalledServerShowsTheConfigurationProblem) {
    site_.UnregisterDataDirectory();
    EXPECT_EQ(Page(nullptr), "INIT[Config file not found.]1");
}

TEST_F(SessionPages, SetUpValidatesInOrder) {
    EXPECT_EQ(Page("init_base|t"), "INIT[ERROR: Please enter company name.]1");
    EXPECT_EQ(Page("init_base|t", "compname=&sysopname="),
              "INIT[ERROR: Please enter company name.]1");
    EXPECT_EQ(Page("init_base|t", "compname=A"),
              "INIT[ERROR: Please enter Administrator name (i.e. John Smith).]1");
    EXPECT_EQ(Page("init_base|t", "compname=A&sysopname=B"),
              "INIT[ERROR: Please enter Administrator telephone and/or e-mail.]1");
    EXPECT_EQ(Page("init_base|t", "compname=A&sysopname=B&sysopemail=e&pswd1=abc&pswd2=abc"),
              "INIT[Please enter Administrator password (>= 4 chars).]1");
    EXPECT_EQ(Page("init_base|t", "compname=A&sysopname=B&sysoptel=1&pswd1=abcd&pswd2=abce"),
              "INIT[ERROR: New passwords does not match. Please reenter.]1");
    EXPECT_FALSE(site_.dir().Exists("data/quar_settings.dat"));
    EXPECT_TRUE(Events().empty());
}

TEST_F(SessionPages, SetUpStoresSettingsAndOpensASession) {
    const std::string page = Page("init_base|t", kSetupForm);
    ASSERT_EQ(page.rfind("MAIN[][", 0), 0u) << page;
    const std::string token = page.substr(7, page.size() - 8);
    EXPECT_EQ(token.size(), 32u);
    ServerSettings stored;
    ASSERT_TRUE(LoadServerSettings(stored, site_.data(""), Env::Default()));
    EXPECT_EQ(stored.companyName, "Acme");
    EXPECT_EQ(stored.adminName, "Jo Smith");
    EXPECT_TRUE(IsPasswordHash(stored.adminPassword)) << stored.adminPassword;
    EXPECT_TRUE(PasswordMatches("secret", stored.adminPassword));
    EXPECT_EQ(stored.inactivityTimeout, 600u);
    EXPECT_EQ(stored.eventLogging, 1);
    struct stat st;
    ASSERT_EQ(::stat(site_.data("quar_settings.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(site_.data("quar_session.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Events(), std::vector<std::string>{"INIT"});

    // The token of the set-up page opens the main page; the server is now initialised.
    EXPECT_EQ(Page(("main|" + token).c_str()), "MAIN[][" + token + "]");
    // The start page is open to anyone: it does not hand out the session's token.
    EXPECT_EQ(Page(nullptr), "PRELOGIN[]");
    // A second set-up is the main page.
    EXPECT_EQ(Page(("init_base|" + token).c_str(), kSetupForm), "MAIN[][" + token + "]");
}

TEST_F(SessionPages, LoginChecksThePassword) {
    Initialise();
    EXPECT_EQ(Page("login|abc"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
    EXPECT_EQ(Page("login|abc", "passwd=Secret"),
              "LOGIN[ERROR: Invalid password. Please reenter.]");
    const std::string token = LoginToken(Page("login|abc", "passwd=secret"), "abc");
    // The refused attempt is an event of its own, with the address it came from.
    EXPECT_EQ(Events(), (std::vector<std::string>{"LOGIN_REFUSED", "LOGIN"}));
    EXPECT_EQ(Column(EventLines().at(0), 3), kClient);
    EXPECT_EQ(Page(("main|" + token).c_str()), "MAIN[][" + token + "]");
}

TEST_F(SessionPages, LoginNeverTakesTheRequestsToken) {
    // A link that fixes the token, sent to the administrator, gives its sender nothing: the
    // session that the login opens has a token of the server's own making.
    Initialise();
    const std::string token = LoginToken(Page("login|audit", "passwd=secret"), "audit");
    EXPECT_EQ(Page("main|audit"), "ERROR[Taken by 10.1.1.1]");
    EXPECT_EQ(Page("main|audit", "", "10.6.6.6"), "ERROR[Taken by 10.6.6.6]");
    EXPECT_EQ(Page(("main|" + token).c_str()), "MAIN[][" + token + "]");
    // Two logins never share a token.
    EXPECT_NE(LoginToken(Page(("login|" + token).c_str(), "passwd=secret"), token), token);
}

TEST_F(SessionPages, PagesWithoutSessionShowTheLogin) {
    EXPECT_EQ(Page("main|x"), "INIT[ERROR: Please enter company name.]1");
    Initialise();
    EXPECT_EQ(Page("main|x"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
    EXPECT_EQ(Page("logout|x"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
}

TEST_F(SessionPages, ForeignActiveSessionIsRefused) {
    Initialise();
    WriteSession("10.1.1.1", "mine", Now());
    EXPECT_EQ(Page("main|other"), "ERROR[Taken by 10.1.1.1]");
    EXPECT_EQ(Page("main|mine", "", "10.9.9.9"), "ERROR[Taken by 10.9.9.9]");
    EXPECT_EQ(Page("login|other", "passwd=secret", "10.9.9.9"), "ERROR[Taken by 10.9.9.9]");
    EXPECT_EQ(Page("logout|other"), "ERROR[Taken by 10.1.1.1]");
    EXPECT_EQ(Events(), (std::vector<std::string>{"LOGGET_OTHER", "LOGGET_OTHER", "LOGGET_OTHER",
                                                  "LOGGET_OTHER"}));
    // The session itself is untouched.
    EXPECT_EQ(Page("main|mine"), "MAIN[][mine]");
}

TEST_F(SessionPages, ExpiryBoundary) {
    Initialise(600);
    WriteSession("10.1.1.1", "t", Now() - 598);
    EXPECT_EQ(Page("main|t"), "MAIN[][t]");  // touched: last activity is now again
    WriteSession("10.1.1.1", "t", Now() - 603);
    EXPECT_EQ(Page("main|t"), "LOGIN[ERROR: Inactivity timeout. Please relogin.]");
    EXPECT_FALSE(site_.dir().Exists("data/quar_session.dat"));
    EXPECT_EQ(Events(), std::vector<std::string>{"AUTOLOGOUT"});
}

TEST_F(SessionPages, ExpiredForeignSessionGivesNoError) {
    Initialise(600);
    WriteSession("10.7.7.7", "theirs", Now() - 1000);
    EXPECT_EQ(Page("main|mine"), "LOGIN[ERROR: Inactivity timeout. Please relogin.]");
    WriteSession("10.7.7.7", "theirs", Now() - 1000);
    LoginToken(Page("login|mine", "passwd=secret"), "mine");
}

TEST_F(SessionPages, ZeroTimeoutNeverExpiresButLoginReplacesAnySession) {
    Initialise(0);
    WriteSession("10.1.1.1", "t", 1);
    EXPECT_EQ(Page("main|t"), "MAIN[][t]");
    WriteSession("10.7.7.7", "theirs", Now());
    LoginToken(Page("login|mine", "passwd=secret"), "mine");
    EXPECT_EQ(Events(), (std::vector<std::string>{"AUTOLOGOUT", "LOGIN"}));
}

TEST_F(SessionPages, TheSameClientLogsInAgainAndALogoutThatFailsSaysSo) {
    site_.dir().Write("cgi/quar_nbx_mess.def",
                      "=CATEGORY Security\nLOGGET_OTHER Taken by %i\nERR_LOGOUT Not ended\n");
    Initialise();
    const struct {
        const char* name;
        const char* query;
        const char* body;
        const char* client;
        bool readOnlyData;  // the program may not remove files of the data directory
        const char* page;   // the start of the answer
        std::vector<std::string> events;
        bool oldSessionValid;  // "main|old" from 10.1.1.1 still works afterwards
    } kCases[] = {
        // A closed tab: the same client without the token logs in again, replacing its session.
        {"same client, new token, right password",
         "login|new",
         "passwd=secret",
         "10.1.1.1",
         false,
         "MAIN[Pellmora",
         {"LOGIN_REPLACED", "LOGIN"},
         false},
        {"same client, new token, wrong password",
         "login|new",
         "passwd=guess",
         "10.1.1.1",
         false,
         "LOGIN[ERROR: Invalid password",
         {"LOGIN_REFUSED"},
         true},
        {"same client, new token, no password",
         "login|new",
         "",
         "10.1.1.1",
         false,
         "LOGIN[Please enter",
         {},
         true},
        {"another client, right password",
         "login|new",
         "passwd=secret",
         "10.9.9.9",
         false,
         "ERROR[Taken by 10.9.9.9]",
         {"LOGGET_OTHER"},
         true},
        {"the own token logs in again",
         "login|old",
         "passwd=secret",
         "10.1.1.1",
         false,
         "MAIN[Pellmora",
         {"AUTOLOGOUT", "LOGIN"},
         false},
        {"logout", "logout|old", "", "10.1.1.1", false, "LOGIN[Please enter", {"LOGOUT"}, false},
        {"logout that cannot remove the session",
         "logout|old",
         "",
         "10.1.1.1",
         true,
         "ERROR[Not ended]",
         {"ERR_LOGOUT"},
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.readOnlyData && ::geteuid() != 0) {
            continue;  // only root can run the program as another user
        }
        WriteSession("10.1.1.1", "old", Now());
        std::filesystem::remove(site_.data("quar_nbx_log.txt"));
        std::filesystem::remove(site_.tmp("quar_nbx.log"));
        std::filesystem::remove(site_.data(kThrottleFileName));
        if (c.readOnlyData) {
            // Run as nobody: everything readable, the data directory not writable, the events
            // go to the fallback log in TMP.
            for (const std::string& path : {site_.dir().path(), site_.dir() / "cgi",
                                            site_.dir() / "data", site_.registryFile()}) {
                ::chmod(path.c_str(), 0755);
            }
            ::chmod(site_.data("quar_session.dat").c_str(), 0644);
            ::chmod(site_.data("quar_settings.dat").c_str(), 0644);
            ::chmod((site_.dir() / "tmp").c_str(), 0777);
            runAsUid_ = 65534;
        }
        const std::string page = Answer(c.query, c.body, c.client);
        runAsUid_ = -1;
        EXPECT_EQ(page.rfind(c.page, 0), 0u) << page;
        std::vector<std::string> events = Events();
        if (c.readOnlyData) {
            std::istringstream fallback(site_.Tmp("quar_nbx.log"));
            for (std::string line; std::getline(fallback, line);) {
                events.push_back(Column(line, 0));
            }
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(Page("main|old").rfind("MAIN[][old]", 0) == 0, c.oldSessionValid);
    }
}

TEST_F(SessionPages, LogoutEndsTheSession) {
    Initialise();
    WriteSession("10.1.1.1", "t", Now());
    EXPECT_EQ(Page("logout|t"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
    EXPECT_FALSE(site_.dir().Exists("data/quar_session.dat"));
    EXPECT_EQ(Events(), std::vector<std::string>{"LOGOUT"});
    WriteSession("10.1.1.1", "t", Now() - 5000);
    EXPECT_EQ(Page("logout|t"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
    EXPECT_EQ(Events(), (std::vector<std::string>{"LOGOUT", "AUTOLOGOUT"}));
}

TEST_F(SessionPages, DamagedSessionFilesCountAsNoSession) {
    Initialise();
    // Tampered: a valid archive whose checksum no longer fits (the token was changed).
    WriteSession("10.1.1.1", "t", Now());
    std::string bytes = site_.Data("quar_session.dat");
    bytes.replace(bytes.find("|t|"), 3, "|u|");
    site_.dir().Write("data/quar_session.dat", bytes);
    EXPECT_EQ(Page("main|u"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
    // Malformed, truncated, empty: no session, and a malformed file is deleted.
    for (const std::string& damaged : {std::string("not an archive"), bytes.substr(0, 20),
                                       std::string("\r\nobj|quar_lm_admin_sf|2|x")}) {
        site_.dir().Write("data/quar_session.dat", damaged);
        EXPECT_EQ(Page("main|t"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
        EXPECT_FALSE(site_.dir().Exists("data/quar_session.dat")) << damaged;
    }
    site_.dir().Write("data/quar_session.dat", "");
    EXPECT_EQ(Page("main|t"), "LOGIN[Please enter Administrator password (>= 4 chars).]");
}

TEST_F(SessionPages, DamagedSettingsLeaveTheServerUninitialised) {
    site_.dir().Write("data/quar_settings.dat", "\r\nobj|quar_srv_settings|A|B");
    EXPECT_EQ(Page(nullptr), "INIT[]1");
    site_.dir().Write("data/quar_settings.dat", std::string(100, '\0'));
    EXPECT_EQ(Page("main|t"), "INIT[ERROR: Please enter company name.]1");
}

TEST_F(SessionPages, UnwritableSessionRaisesTheCode) {
    Initialise();
    // A directory where the session file should be: it can be neither replaced nor written.
    site_.dir().Write("data/quar_session.dat/blocker", "");
    EXPECT_EQ(Page("login|t", "passwd=secret").rfind("ERROR[ERR_WRITESF\t", 0), 0u);
}

TEST_F(SessionPages, StoredPasswordIsAHashAndAnOlderPlainOneBecomesOne) {
    const std::string hash = *HashPassword("secret", Env::Default());
    const struct {
        const char* name;
        std::string stored;  // as the settings file holds it
        const char* typed;
        bool loggedIn;
        bool hashedAfter;  // the file holds a hash of "secret" afterwards
    } kCases[] = {
        {"older plain, right", "secret", "secret", true, true},
        {"older plain, wrong case", "secret", "Secret", false, false},
        {"hash, right", hash, "secret", true, true},
        {"hash, wrong", hash, "secreT", false, true},
        {"hash typed as the password", hash, hash.c_str(), false, true},
        {"hash, empty", hash, "", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        site_.dir().Write("data/quar_nbx_log.txt", "");
        std::filesystem::remove(site_.data("quar_session.dat"));
        AdminPageFixture::Initialise([&](ServerSettings& s) { s.adminPassword = c.stored; });
        const std::string page = Page("login|t", std::string("passwd=") + c.typed);
        EXPECT_EQ(page.rfind(c.loggedIn ? "MAIN[" : "LOGIN[", 0), 0u) << page;
        const std::string stored = Stored().adminPassword;
        EXPECT_EQ(IsPasswordHash(stored), c.hashedAfter) << stored;
        EXPECT_TRUE(PasswordMatches("secret", stored));
        if (c.hashedAfter && c.stored == hash) {
            EXPECT_EQ(stored, hash);  // a hash is not rewritten at each login
        }
        // Neither the page nor the log ever shows what is stored.
        for (const std::string& text : {page, site_.Data("quar_nbx_log.txt")}) {
            EXPECT_EQ(text.find("$y$"), std::string::npos) << text;
        }
    }
}

TEST_F(SessionPages, SessionBelongsToTheAddressPairAndForwardedValuesAreShort) {
    // The session of a client behind a proxy: forwarded 10.9.9.9, connecting from 10.2.2.2.
    site_.dir().Write("cgi/quar_nbx_mess.def", "=CATEGORY Security\nLOGGET_OTHER Taken by %a\n");
    Initialise();
    const std::string longValue(8000, 'f');
    const struct {
        const char* name;
        const char* forwarded;  // null: no HTTP_X_FORWARDED_FOR
        const char* connecting;
        std::string page;
    } kCases[] = {
        {"the owner", "10.9.9.9", "10.2.2.2", "MAIN[][tok]"},
        {"stolen token, copied forwarded value", "10.9.9.9", "10.3.3.3",
         "ERROR[Taken by 10.9.9.9 (connecting from 10.3.3.3)]"},
        {"stolen token, the forwarded address itself", nullptr, "10.9.9.9",
         "ERROR[Taken by 10.9.9.9]"},
        {"the proxy without the forwarded value", nullptr, "10.2.2.2", "ERROR[Taken by 10.2.2.2]"},
        {"forwarded equal to connecting", "10.3.3.3", "10.3.3.3", "ERROR[Taken by 10.3.3.3]"},
        {"a huge forwarded value", longValue.c_str(), "10.3.3.3",
         "ERROR[Taken by " + longValue.substr(0, 64) + " (connecting from 10.3.3.3)]"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSession("10.9.9.9", "tok", Now(), "10.2.2.2");
        std::map<std::string, std::string> addresses = {{"REMOTE_ADDR", c.connecting}};
        if (c.forwarded != nullptr) {
            addresses["HTTP_X_FORWARDED_FOR"] = c.forwarded;
        }
        EXPECT_EQ(Answer("main|tok", "", addresses), c.page);
    }
    // Each refusal's line holds the short forwarded value and the connecting address.
    const std::vector<std::string> lines = EventLines();
    ASSERT_EQ(lines.size(), std::size(kCases) - 1);
    EXPECT_EQ(Column(lines.back(), 3), longValue.substr(0, 64));
    EXPECT_EQ(Column(lines.back(), 4), "10.3.3.3");
}

TEST_F(SessionPages, GuessingIsLockedOutPerAddressForAQuarterOfAnHour) {
    // Time-out 0: a login replaces any session, so that the rows do not meet each other's.
    Initialise(0);
    const std::uint32_t now = Now();
    // 300 clients seen long ago, and one whose lock-out has just ended.
    std::string crowded;
    for (int i = 0; i < 300; ++i) {
        crowded += " via 10.9." + std::to_string(i) + "\t1\t1\t0\t0\t" + std::to_string(i) + "\n";
    }
    const std::string ended = " via 10.4.4.4\t" + std::to_string(now - 1000) + "\t5\t" +
                              std::to_string(now - 1) + "\t1\t" + std::to_string(now - 1) + "\n";
    // A locked client's line among lines of too many and too few columns, which count nothing.
    const std::string lock = std::to_string(now - 10) + "\t5\t" + std::to_string(now + 600) +
                             "\t1\t" + std::to_string(now - 10);
    const std::string damaged = " via 10.8.8.9\t" + lock + "\textra\n\n\t\t\n via 10.8.8.8\t" +
                                lock + "\n via 10.8.8.10\t5\n";
    const std::string kInvalid = "LOGIN[ERROR: Invalid password";
    const std::string kLocked = "LOGIN[ERROR: Too many refused logins from your address.";
    const struct {
        const char* name;
        int repeat;
        const char* forwarded;  // null: none; with repeat > 1 numbered per request
        const char* connecting;
        const char* password;
        std::string page;
        std::vector<std::string> events;  // of all the row's requests
        std::string throttleFile = {};    // written first when not empty
    } kCases[] = {
        {"four wrong", 4, nullptr, "10.5.5.5", "guess", kInvalid,
         std::vector<std::string>(4, "LOGIN_REFUSED")},
        {"the fifth wrong is still compared",
         1,
         nullptr,
         "10.5.5.5",
         "guess",
         kInvalid,
         {"LOGIN_REFUSED"}},
        {"then even the right one is refused, logged once",
         1,
         nullptr,
         "10.5.5.5",
         "secret",
         kLocked,
         {"LOGIN_LOCKED"}},
        {"later refusals are not logged", 3, nullptr, "10.5.5.5", "guess", kLocked, {}},
        {"another address is not locked",
         1,
         nullptr,
         "10.6.6.6",
         "guess",
         kInvalid,
         {"LOGIN_REFUSED"}},
        {"25 spoofed forwarded values of one connection are compared", 25, "10.1.", "10.7.7.7",
         "guess", kInvalid, std::vector<std::string>(25, "LOGIN_REFUSED")},
        {"the next spoofed value is not",
         1,
         "10.2.2.2",
         "10.7.7.7",
         "secret",
         kLocked,
         {"LOGIN_LOCKED"}},
        {"a right password clears the address",
         1,
         nullptr,
         "10.6.6.6",
         "secret",
         "MAIN[Pellmora",
         {"LOGIN"}},
        // (Each row after a login first ends that login's session.)
        {"so five more are compared there",
         5,
         nullptr,
         "10.6.6.6",
         "guess",
         kInvalid,
         {"AUTOLOGOUT", "LOGIN_REFUSED", "LOGIN_REFUSED", "LOGIN_REFUSED", "LOGIN_REFUSED",
          "LOGIN_REFUSED"}},
        {"a damaged file keeps its whole lines",
         1,
         nullptr,
         "10.8.8.8",
         "secret",
         kLocked,
         {},
         damaged},
        {"and nothing of the others", 1, nullptr, "10.8.8.9", "guess", kInvalid, {"LOGIN_REFUSED"}},
        {"a lock-out ends after its quarter of an hour",
         1,
         nullptr,
         "10.4.4.4",
         "secret",
         "MAIN[Pellmora",
         {"LOGIN"},
         ended},
        {"the file keeps the clients seen last",
         1,
         nullptr,
         "10.3.3.3",
         "guess",
         kInvalid,
         {"AUTOLOGOUT", "LOGIN_REFUSED"},
         crowded},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (!c.throttleFile.empty()) {
            site_.dir().Write(std::string("data/") + kThrottleFileName, c.throttleFile);
        }
        const std::size_t before = Events().size();
        for (int i = 0; i < c.repeat; ++i) {
            std::map<std::string, std::string> addresses = {{"REMOTE_ADDR", c.connecting}};
            if (c.forwarded != nullptr) {
                addresses["HTTP_X_FORWARDED_FOR"] =
                    c.forwarded + (c.repeat > 1 ? std::to_string(i) : std::string());
            }
            const std::string page =
                Answer("login|t", std::string("passwd=") + c.password, addresses);
            EXPECT_EQ(page.rfind(c.page, 0), 0u) << i << ": " << page;
        }
        const std::vector<std::string> events = Events();
        EXPECT_EQ(std::vector<std::string>(events.begin() + before, events.end()), c.events);
    }
    // Bounded: the oldest of the crowd went, the newest stayed.
    const std::string kept = site_.Data(kThrottleFileName);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 256);
    EXPECT_NE(kept.find("10.3.3.3\t"), std::string::npos);
    EXPECT_EQ(kept.find(" via 10.9.0\t"), std::string::npos);
}

TEST_F(SessionPages, FormsSentFromAnotherSiteAreRefused) {
    site_.dir().Write("cgi/quar_nbx_mess.def", "=CATEGORY Security\nFORM_FOREIGN Foreign %m\n");
    const struct {
        const char* name;
        std::map<std::string, std::string> headers;  // besides REMOTE_ADDR
        bool accepted;
        std::string refused;  // the origin the refusal names
    } kCases[] = {
        {"neither header (curl, old clients)", {{"HTTP_HOST", "adm:8080"}}, true, ""},
        {"own origin", {{"HTTP_ORIGIN", "http://adm:8080"}, {"HTTP_HOST", "adm:8080"}}, true, ""},
        {"own origin, other case",
         {{"HTTP_ORIGIN", "http://ADM:8080"}, {"HTTP_HOST", "adm:8080"}},
         true,
         ""},
        {"default port named once",
         {{"HTTP_ORIGIN", "https://adm"}, {"HTTP_HOST", "adm:443"}},
         true,
         ""},
        {"own referer without origin",
         {{"HTTP_REFERER", "http://adm:8080/cgi-bin/quarnbxadmin"}, {"HTTP_HOST", "adm:8080"}},
         true,
         ""},
        {"GET is not a form",
         {{"REQUEST_METHOD", "GET"}, {"HTTP_ORIGIN", "http://evil"}},
         true,
         ""},
        {"another port",
         {{"HTTP_ORIGIN", "http://adm:9090"}, {"HTTP_HOST", "adm:8080"}},
         false,
         "http://adm:9090"},
        {"another host",
         {{"HTTP_ORIGIN", "http://evil.example"},
          {"HTTP_HOST", "adm:8080"},
          {"HTTP_REFERER", "http://adm:8080/"}},
         false,
         "http://evil.example"},
        {"null origin", {{"HTTP_ORIGIN", "null"}, {"HTTP_HOST", "adm:8080"}}, false, "null"},
        {"foreign referer",
         {{"HTTP_REFERER", "http://evil/x?adm:8080"}, {"HTTP_HOST", "adm:8080"}},
         false,
         "http://evil/x?adm:8080"},
        {"user part naming the host",
         {{"HTTP_ORIGIN", "http://adm:8080@evil"}, {"HTTP_HOST", "adm:8080"}},
         false,
         "http://adm:8080@evil"},
        {"no host to compare with", {{"HTTP_ORIGIN", "http://adm:8080"}}, false, "http://adm:8080"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(site_.data("quar_settings.dat"));
        std::filesystem::remove(site_.data("quar_nbx_log.txt"));
        std::map<std::string, std::string> env = c.headers;
        env["REMOTE_ADDR"] = kClient;
        const std::string page = Answer("init_base", kSetupForm, env);
        if (c.accepted) {
            EXPECT_EQ(page.rfind("MAIN[][", 0), 0u) << page;
            EXPECT_TRUE(site_.dir().Exists("data/quar_settings.dat"));
        } else {
            EXPECT_EQ(page, "ERROR[Foreign " + c.refused + "]");
            EXPECT_FALSE(site_.dir().Exists("data/quar_settings.dat"));
            EXPECT_EQ(Events(), std::vector<std::string>{"FORM_FOREIGN"});
        }
    }
}
