// The HTTP service against a real server on the loopback interface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <orla/platform/platform.h>
#include "platform/posix/curl_http.h"
#include "platform/posix/service_module.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/test_http_server.h"

namespace orla {
namespace {

using testing::Reply;
using testing::TestHttpServer;
using namespace std::chrono_literals;

class HttpTest : public ::testing::Test {
 protected:
  HttpResponse run(HttpRequest request, std::chrono::duration<double> limit = 20s) {
    auto task = http.start(std::move(request));
    EXPECT_TRUE(task->wait(limit)) << "the request did not finish in time";
    return task->response();
  }

  HttpRequest get(std::string_view path) {
    HttpRequest request;
    request.url = server.url(path);
    return request;
  }

  TestHttpServer server;
  posix::CurlHttp http;
};

TEST_F(HttpTest, SendsMethodHeadersAndBodyAsGiven) {
  server.reply("/items", Reply::text(201, "made"));
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  const Case cases[] = {{"GET", std::nullopt},       {"POST", std::string("{\"a\":1}")},
                        {"POST", std::nullopt},      {"PUT", std::string("put")},
                        {"PUT", std::nullopt},       {"PATCH", std::string("patch")},
                        {"PATCH", std::nullopt},     {"DELETE", std::nullopt},
                        {"DELETE", std::string("gone")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + (c.body ? " with a body" : ""));
    HttpRequest request = get("/items?x=1");
    request.method = c.method;
    request.body = c.body;
    request.headers = {{"X-One", "1"}, {"Content-Type", "text/plain"}};
    const HttpResponse response = run(request);
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body, "made");
    const auto sent = server.lastRequest();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, "/items?x=1");
    EXPECT_EQ(sent.body, c.body.value_or(""));
    EXPECT_EQ(sent.header("X-One"), "1");
    EXPECT_EQ(sent.header("Expect"), std::nullopt) << "no 100-continue pause";
    if (c.method != "GET" && c.method != "DELETE") {
      EXPECT_EQ(sent.header("Content-Length"), std::to_string(c.body ? c.body->size() : 0));
    }
  }
}

TEST_F(HttpTest, ReusesConnectionsBetweenRequests) {
  server.reply("/ping", Reply::text(200, "pong"));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(run(get("/ping")).body, "pong");
  EXPECT_EQ(server.requests().size(), 20u);
  EXPECT_LE(server.connections(), 2u);
}

TEST_F(HttpTest, StatusIsZeroWithAReadableErrorWhenNoResponseArrives) {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/";
  const HttpResponse response = run(request);
  EXPECT_EQ(response.statusCode, 0);
  EXPECT_EQ(response.error, "Could not connect to the server.");
}

TEST_F(HttpTest, ServerMisbehaviourBecomesATransportError) {
  Reply closing = Reply::text(200, std::string(1000, 'c'));
  closing.behaviour = Reply::Behaviour::closeMidBody;
  server.reply("/close", closing);
  EXPECT_EQ(run(get("/close")).error, "The network connection was lost.");

  // Idle in the middle of the body: the request's own time-out ends it.
  Reply stalling = Reply::text(200, std::string(1000, 's'));
  stalling.behaviour = Reply::Behaviour::stallMidBody;
  server.reply("/stall", stalling);
  HttpRequest request = get("/stall");
  request.timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const HttpResponse response = run(request);
  EXPECT_EQ(response.error, "The request timed out.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpTest, TimeOutCountsIdleTimeNotTheWholeExchange) {
  Reply slow = Reply::text(200, "late");
  slow.delay = 400ms;
  server.reply("/slow", slow);
  HttpRequest patient = get("/slow");
  patient.timeout = 2s;
  EXPECT_EQ(run(patient).body, "late");
  HttpRequest hasty = get("/slow");
  hasty.timeout = 100ms;
  EXPECT_EQ(run(hasty).error, "The request timed out.");
}

TEST_F(HttpTest, UnboundedTimeOutsAreHarmless) {
  server.reply("/ok", Reply::text(200, "ok"));
  for (double seconds : {1e308, std::numeric_limits<double>::infinity()}) {
    HttpRequest request = get("/ok");
    request.timeout = std::chrono::duration<double>(seconds);
    auto task = http.start(request);
    ASSERT_TRUE(task->wait(std::chrono::duration<double>(seconds)));
    EXPECT_EQ(task->response().body, "ok");
  }
}

TEST_F(HttpTest, CancelEndsAStalledRequestAtOnce) {
  Reply stalling = Reply::text(200, std::string(100, 's'));
  stalling.behaviour = Reply::Behaviour::stallMidBody;
  server.reply("/stall", stalling);
  auto task = http.start(get("/stall"));
  EXPECT_FALSE(task->wait(200ms));
  task->cancel();
  ASSERT_TRUE(task->wait(5s));
  EXPECT_EQ(task->response().error, "The request was cancelled.");
  task->cancel();  // harmless once ended
}

TEST_F(HttpTest, KeepsOnlyTheBeginningOfALongAnswer) {
  Reply huge;
  huge.behaviour = Reply::Behaviour::streamed;
  huge.streamedBytes = std::size_t{100} << 20;
  huge.contentType = "text/plain";
  server.reply("/huge", huge);
  HttpRequest request = get("/huge");
  request.maxResponseBytes = 70000;
  const HttpResponse response = run(request);
  EXPECT_EQ(response.error, std::nullopt);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(response.bodyCut);
  EXPECT_EQ(response.body, std::string(70000, 'x'));

  server.reply("/exact", Reply::text(200, std::string(100, 'e')));
  HttpRequest exact = get("/exact");
  exact.maxResponseBytes = 100;
  EXPECT_FALSE(run(exact).bodyCut);
}

TEST_F(HttpTest, SendsLargeBodies) {
  server.reply("/upload", Reply::text(200, "stored"));
  HttpRequest request = get("/upload");
  request.method = "PUT";
  request.headers = {{"Content-Type", "application/octet-stream"}};
  request.body = std::string(std::size_t{50} << 20, 'b');
  const HttpResponse response = run(request, 60s);
  EXPECT_EQ(response.body, "stored");
  EXPECT_EQ(server.lastRequest().body.size(), std::size_t{50} << 20);
}

TEST_F(HttpTest, RefusesWhatWouldBreakTheRequest) {
  const HttpHeader bad[] = {{"X-Split", "a\r\nInjected: yes"}, {"X-Split", "a\nb"},
                            {"Bad Name", "v"}, {"X:Colon", "v"}, {"", "v"}};
  for (const HttpHeader& header : bad) {
    SCOPED_TRACE(header.name);
    HttpRequest request = get("/never");
    request.headers = {header};
    EXPECT_EQ(run(request).error, "A request header contains a line break or an invalid name.");
  }
  for (const char* url : {"ftp://127.0.0.1/file", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
    HttpRequest request;
    request.url = url;
    EXPECT_EQ(run(request).error, "The address must start with http:// or https://.") << url;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWhenAsked) {
  Reply moved = Reply::text(302, "moved");
  moved.location = "/target";
  server.reply("/redirect", moved);
  server.reply("/target", Reply::text(200, "arrived"));
  HttpResponse followed = run(get("/redirect"));
  EXPECT_EQ(followed.statusCode, 200);
  EXPECT_EQ(followed.body, "arrived");
  HttpRequest request = get("/redirect");
  request.followRedirects = false;
  HttpResponse kept = run(request);
  EXPECT_EQ(kept.statusCode, 302);
  EXPECT_EQ(kept.body, "moved");
}

TEST_F(HttpTest, ARequestWithHeadersOrABodyIsNotRedirectedToAnotherServer) {
  TestHttpServer other;
  server.reply("/here", [] {
    Reply r = Reply::text(302, "moved");
    r.location = "/there";
    return r;
  }());
  server.reply("/there", Reply::text(200, "same server"));
  other.reply("/stolen", Reply::text(200, "other server"));
  const struct {
    std::string name;
    int status;
    bool withHeader;
    bool withBody;
  } cases[] = {{"307 with a key header", 307, true, false},
               {"308 with a body", 308, false, true},
               {"302 with a key header", 302, true, false}};
  for (const auto& c : cases) {
    Reply away = Reply::text(c.status, "away");
    away.location = other.url("/stolen?token=secret");
    server.reply("/away", away);
    HttpRequest request = get("/away");
    if (c.withHeader) request.headers.push_back({"X-Api-Key", "sk-not-for-them"});
    if (c.withBody) {
      request.method = "POST";
      request.body = "password=hunter2";
    }
    const HttpResponse response = run(request);
    ASSERT_TRUE(response.error) << c.name;
    EXPECT_EQ(*response.error,
              "The server redirected the request to http://127.0.0.1:" + std::to_string(other.port()) +
                  "; it was not followed, so that the request's headers and body reach only the server they were "
                  "written for.")
        << c.name;
  }
  EXPECT_TRUE(other.requests().empty());
  // On the same server, and without anything of the user's to carry, a redirect is followed.
  HttpRequest same = get("/here");
  same.headers.push_back({"X-Api-Key", "k"});
  EXPECT_EQ(run(same).body, "same server");
  Reply away = Reply::text(302, "away");
  away.location = other.url("/stolen");
  server.reply("/plain", away);
  EXPECT_EQ(run(get("/plain")).body, "other server");
}

// Every backend's HTTP service is real: the same request reaches the server.
struct SimBackend {
  static std::shared_ptr<Platform> make() { return sim::makeSimPlatform(std::make_shared<sim::SimDesktop>()); }
};
struct NativeBackend {
  static std::shared_ptr<Platform> make() { return makeNativePlatform(); }
};

template <class Backend>
class HttpConformance : public ::testing::Test {
 protected:
  std::shared_ptr<Platform> platform = Backend::make();
  TestHttpServer server;
};

using Backends = ::testing::Types<SimBackend, NativeBackend>;
class BackendNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, SimBackend> ? "sim" : "native";
  }
};
TYPED_TEST_SUITE(HttpConformance, Backends, BackendNames);

TYPED_TEST(HttpConformance, PostsAndReadsTheAnswer) {
  ASSERT_TRUE(this->platform->supports(Capability::http));
  this->server.reply("/echo", Reply::json(202, {{"ok", true}}));
  HttpRequest request;
  request.url = this->server.url("/echo");
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"q": "ü"})";
  auto task = this->platform->http().start(request);
  ASSERT_TRUE(task->wait(20s));
  EXPECT_EQ(task->response().statusCode, 202);
  EXPECT_EQ(task->response().body, R"({"ok":true})");
  EXPECT_EQ(this->server.lastRequest().body, R"({"q": "ü"})");
}

TEST(SimHttp, TracesMethodAndAddressWithoutQueryOrCredentials) {
  auto desktop = std::make_shared<sim::SimDesktop>();
  auto platform = sim::makeSimPlatform(desktop);
  TestHttpServer server;
  const std::string base = server.url("");
  const std::string withCredentials = "http://ada:pw@127.0.0.1:" + std::to_string(server.port()) + "/a?token=t#x";
  for (const std::string& url : {server.url("/a?token=t"), withCredentials}) {
    HttpRequest request;
    request.url = url;
    request.method = "PATCH";
    request.headers = {{"Authorization", "Bearer secret"}};
    ASSERT_TRUE(platform->http().start(request)->wait(20s));
  }
  const std::vector<sim::TraceEntry> expected{{"http", "PATCH " + base + "/a"}, {"http", "PATCH " + base + "/a"}};
  EXPECT_EQ(desktop->trace("http"), expected);
}

TEST(ParseUrl, SplitsWhatThePluginsCheck) {
  struct Case {
    const char* text;
    std::optional<std::string> scheme;
    std::string host;
    bool credentials;
  };
  const Case cases[] = {
      {"https://example.com/api?x=1", "https", "example.com", false},
      {"HTTP://Example.com:8080/", "http", "Example.com", false},
      {"http://user:secret@example.com/", "http", "example.com", true},
      {"http://user@example.com/", "http", "example.com", true},
      {"ftp://example.com/file", "ftp", "example.com", false},
      {"mailto:ada@example.com", std::nullopt, "", false},
      {"example.com/path", std::nullopt, "", false},
      {"http://exa mple.com/", std::nullopt, "", false},
      {"", std::nullopt, "", false},
      {"http:///path", "http", "", false},
      {"http:/example.com", "http", "", false},
      {"http://[::1]:11434/api/chat", "http", "[::1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parts = parseUrl(c.text);
    ASSERT_EQ(parts.has_value(), c.scheme.has_value());
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, *c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->hasCredentials, c.credentials);
  }
}

TEST(HeaderChecks, RefuseLineBreaksAndNonTokens) {
  EXPECT_TRUE(isValidHeaderName("X-Api_Key.v2"));
  for (std::string_view name : {"", "Bad Name", "X:Y", "X\r\nY", "Ünicode"}) EXPECT_FALSE(isValidHeaderName(name)) << name;
  EXPECT_TRUE(isValidHeaderValue("Bearer abc; q=\"1\"\t"));
  for (std::string_view value : {std::string_view("a\rb"), std::string_view("a\nb"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(isValidHeaderValue(value));
}

TEST(ServiceModules, LoadOnceAndNameWhatIsMissing) {
  auto missing = posix::loadServiceModule("orla_no_such_module.so", "the tests");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Orla's module orla_no_such_module.so, which the tests need, is missing"),
            std::string::npos)
      << missing.error();
  auto curl = posix::loadServiceModule("orla_curl.so", "web requests");
  ASSERT_TRUE(curl) << curl.error();
  EXPECT_NE(posix::moduleSymbol(*curl, "orla_curl_http_create"), nullptr);
  auto again = posix::loadServiceModule("orla_curl.so", "web requests");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *curl);
}

}  // namespace
}  // namespace orla
