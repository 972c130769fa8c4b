// serve() over the test table built from testing/shell/page, and over small
// hand-made tables for the damaged and incomplete cases.
#include "host/core/serve.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "quorvane/app_config_values.hpp"

namespace qv::host::assets {
const AssetTable& test_page();
}

namespace {

using qv::host::assets::AssetEntry;
using qv::host::assets::AssetTable;
using qv::host::assets::EmbeddedData;
using qv::host::assets::Response;
using qv::host::assets::serve;
using qv::host::assets::test_page;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Reads in binary mode so the bytes compare exactly with the served body. A file that cannot be
// opened gives an empty string instead of an error, so a wrong name shows up as a body mismatch.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/testing/shell/page/" + relative,
                   std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string body(const Response& response) {
  return std::string(response.body.begin(), response.body.end());
}

Response get(std::string_view path) {
  return serve(test_page(), path, qv::config::POLICY);
}

TEST(Serve, PathsFindTheirAssetWithTheTypeOfTheRequestedPath) {
  struct Case {
    std::string_view path;
    std::string file;
    std::string type;
  };
  // File and type can come from different places: /flags/zz.svg has no asset and gets the index
  // page, but keeps the SVG type of its path, while /assets/missing.js gets the type sniffed from
  // that page. The dotted /../../etc/passwd is looked up as a plain key, misses and falls back
  // too.
  const std::vector<Case> cases = {
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index", "index.html", "text/html"},
      {"/players", "index.html", "text/html"},
      {"/assets/missing.js", "index.html", "text/html"},
      {"/flags/zz.svg", "index.html", "image/svg+xml"},
      {"/flags/gb-eng.svg", "flags/gb-eng.svg", "image/svg+xml"},
      {"/flags/gb%2Deng.svg", "flags/gb-eng.svg", "image/svg+xml"},
      {"/flags/gb-eng.svg/", "flags/gb-eng.svg", "image/svg+xml"},
      {"/%FF", "index.html", "text/html"},
      {"/../../etc/passwd", "index.html", "text/html"},
      {"/assets/app.js", "assets/app.js", "text/javascript"},
      {"/assets/helper.mjs", "assets/helper.mjs", "text/javascript"},
      {"/assets/app.css", "assets/app.css", "text/css"},
      {"/flags/LICENSE-flag-icons.txt", "flags/LICENSE-flag-icons.txt", "text/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    Response response = get(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body(response), source_file(c.file));
    // header() gives an optional, so a missing header fails the comparison rather than matching an
    // empty string.
    EXPECT_EQ(response.header("Content-Type"), c.type);
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "quorvane://app");
    // The policy follows the file that was served, so /flags/zz.svg carries one although its type
    // is SVG.
    EXPECT_EQ(response.header("Content-Security-Policy").has_value(), c.file == "index.html");
  }
}

TEST(Serve, TheIndexPolicyHoldsTheConfiguredDirectivesAndOneHashPerScript) {
  std::string policy = *get("/").header("Content-Security-Policy");
  std::vector<std::string> directives;
  std::stringstream split(policy);
  // d[0] == ' ' counts as 1 or 0, which drops the single space that follows each semicolon.
  for (std::string d; std::getline(split, d, ';');) directives.push_back(d.substr(d[0] == ' '));
  ASSERT_EQ(directives.size(), 5u) << policy;
  std::stringstream configured{std::string(qv::config::POLICY)};
  // Each configured directive must appear unchanged, so extending one of them with hashes would
  // fail here.
  for (std::string d; std::getline(configured, d, ';');) {
    EXPECT_THAT(directives, ::testing::Contains(d.substr(d[0] == ' ')));
  }
  // page_policy appends script-src when the configured policy has none, so it is expected last.
  std::string script_src = directives.back();
  ASSERT_THAT(script_src, StartsWith("script-src 'self' "));
  std::stringstream sources(script_src.substr(std::string("script-src 'self' ").size()));
  int hashes = 0;
  for (std::string source; sources >> source; ++hashes) {
    // A SHA-256 digest has 32 bytes, which take 44 base64 characters; the opening quote with
    // sha256- adds 8 and the closing quote 1, giving 53.
    EXPECT_EQ(source.size(), 53u);
    EXPECT_THAT(source, MatchesRegex("'sha256-[A-Za-z0-9+/]+=*'"));
  }
  EXPECT_EQ(hashes, 2);  // app.js and helper.mjs
  EXPECT_THAT(policy, ::testing::Not(HasSubstr("style-src 'self' 'unsafe-inline' 'sha256")));
}

TEST(Serve, PagePolicyCreatesOrExtendsScriptSrc) {
  using qv::host::assets::page_policy;
  EXPECT_EQ(page_policy("default-src 'self' ; img-src data:;", {"'h1'"}),
            "default-src 'self'; img-src data:; script-src 'self' 'h1'");
  // Existing sources stay in front, 'self' comes next and the hashes keep their order.
  EXPECT_EQ(page_policy("script-src 'none'", {"'h1'", "'h2'"}),
            "script-src 'none' 'self' 'h1' 'h2'");
  EXPECT_EQ(page_policy("script-src 'self' x", {"'h1'"}), "script-src 'self' x 'h1'");
  EXPECT_EQ(page_policy("default-src 'self'", {}), "default-src 'self'");
}

TEST(Serve, ADamagedValueCountsAsMissingAndATableWithoutTheIndexAnswers500) {
  // Static storage keeps the bytes and entries alive for as long as the table may refer to them.
  static const uint8_t damaged[] = {0x1b, 0xff, 0x00, 0x42, 0x13};
  // Both the requested asset and the index fail to read, so none of the four keys serve() tries
  // gives bytes and the answer is a 500.
  static const AssetEntry entries[] = {{"/flags/gb-eng.svg", {damaged, sizeof damaged}},
                                       {"/index.html", {damaged, 2}}};
  AssetTable table(EmbeddedData{entries, {}, {}});
  Response response = serve(table, "/flags/gb-eng.svg", qv::config::POLICY);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.header("Content-Type"), "text/plain");
  // The message names the decoded request path, not the last key tried, which was /index.html.
  EXPECT_EQ(body(response), "asset not found: flags/gb-eng.svg");

  AssetTable empty(EmbeddedData{});
  EXPECT_EQ(body(serve(empty, "/", qv::config::POLICY)), "asset not found: index.html");
  EXPECT_EQ(serve(empty, "/", qv::config::POLICY).status, 500);
}

TEST(Serve, PercentDecodingReplacesInvalidUtf8) {
  using qv::host::assets::percent_decode;
  EXPECT_EQ(percent_decode("/a%20b%2d"), "/a b-");
  EXPECT_EQ(percent_decode("/%FF"), "/\xEF\xBF\xBD");
  // E2 82 is a three-byte sequence cut short; its two bytes become one replacement character, not
  // two.
  EXPECT_EQ(percent_decode("/%C3%A9%E2%82"), "/\xC3\xA9\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
}

TEST(Serve, ContentTypeSniffsHtmlAndBinarySignaturesAheadOfTheExtension) {
  using qv::host::assets::content_type;
  auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  // The sniffer skips the two spaces and lowers the case before it compares, and its result beats
  // the .js extension.
  EXPECT_EQ(content_type("a.js", bytes("  <!DOCTYPE html><html>")), "text/html");
  EXPECT_EQ(content_type("a.css", bytes("\x89PNG\r\n\x1A\nrest")), "image/png");
  EXPECT_EQ(content_type("a.svg", bytes("<html>")), "image/svg+xml");
  EXPECT_EQ(content_type("data.json", bytes("{}")), "application/json");
  EXPECT_EQ(content_type("a.weird", bytes("x")), "text/html");
  EXPECT_EQ(content_type("noext", bytes("x")), "text/html");
  EXPECT_EQ(content_type("a.ico", bytes("x")), "image/vnd.microsoft.icon");
}

}  // namespace
