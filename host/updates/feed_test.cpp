// The version comparison, the feed reader and its link, fetch_feed with a
// fake runner and with the real curl against the loopback server, safe_url
// and open_update.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/utf8.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/updates/feed.hpp"
#include "host/updates/links.hpp"
#include "host/updates/service.hpp"
#include "host/updates/test_support.hpp"
#include "host/updates/versions.hpp"
#include "testing/https_server.hpp"

namespace qv::host::updates {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::exited_with;
using test::FakePrograms;

constexpr const char* SITE = "quorvane.example";

// Settings whose site host, feed address and architecture match the feeds below: a "urls" entry
// counts only under "x86_64", and a link is accepted only on SITE.
Settings site_settings() {
  Settings settings;
  settings.site_host = SITE;
  settings.feed_url = std::string("https://") + SITE + "/latest.json";
  settings.updater_endpoint = std::string("https://") + SITE + "/update.json";
  settings.pubkey = "key";
  settings.arch = "x86_64";
  return settings;
}

// The process id keeps test programs running at the same time out of each other's folders. A
// leftover under the same name is deleted first, so the folder starts empty.
fs::path fresh_folder(const std::string& name) {
  fs::path folder =
      fs::temp_directory_path() / ("qv-updates-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Numbers are compared part by part, so 1.5.10 is above 1.5.9. When one list is the start of the
// other, the longer one wins: 1.5.0 is newer than 1.5, but not the reverse. A suffix from "-" or
// "+" on is dropped, which makes 1.6.0-beta.2 equal to 1.6.0 yet newer than 1.5.9. A leading "v"
// may repeat, but "V" makes the text unreadable, and an unreadable text on either side gives
// false.
TEST(Versions, PartsAndTheComparisonFollowOneTable) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.5.3", "1.5.3", false},
      {"1.5.10", "1.5.9", true},
      {"1.6", "1.5.3", true},
      {"1.5.0", "1.5", true},
      {"1.5", "1.5.0", false},
      {"vv1.6", "1.5.3", true},
      {"V1.6", "1.5.3", false},
      {"1.6.0-beta.2", "1.6.0", false},
      {"1.6.0+build5", "1.6.0", false},
      {"1.6.0-beta.2", "1.5.9", true},
      {"1.6.0+build5", "1.5.9", true},
      {"1.6.x", "1.5.3", false},
      {"1..6", "1.5.3", false},
      {"1.6.", "1.5.3", false},
      {"", "1.5.3", false},
      {"1.2345678901234567890123456", "1.5.3", false},
      {" 1.6 ", "1.5.3", true},
      {"2", "1.99.99", true},
      {"01.6", "1.5", true},
      {"1.6", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_newer(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  EXPECT_EQ(parts("vv1.6"), (std::vector<uint64_t>{1, 6}));
  EXPECT_EQ(parts(" 1.6 "), (std::vector<uint64_t>{1, 6}));
  // 18446744073709551615 is the largest uint64_t. One more must be refused rather than wrap round
  // to 0, which would make a huge version look old.
  EXPECT_EQ(parts("18446744073709551615"), (std::vector<uint64_t>{18446744073709551615u}));
  EXPECT_EQ(parts("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parts("1.6.x"), std::nullopt);
}

// One feed text through the reader and the link rules.
std::optional<UpdateCheck> check_of(const std::string& text, const std::string& current = "1.5.3") {
  auto feed = read_feed(text);
  // Nothing here means the text was unreadable. A refused link gives a check without a url
  // instead, so the two outcomes stay apart in the tables.
  if (!feed) return std::nullopt;
  return check_from_feed(site_settings(), *feed, current);
}

// Each row says whether the text can be read and, if so, which link survives.
// "//quorvane.example/x" is refused although it names the site, because only a single leading
// slash is completed. The last row has an accepted link but the running version, so newer is false
// there for the version's sake alone.
TEST(Feed, ReaderAndLinkFollowOneTable) {
  const std::string https_link = std::string("https://") + SITE + "/get";
  struct Case {
    std::string text;
    bool readable;
    std::optional<std::string> url;
    bool newer;
  } cases[] = {
      // No "url" is unreadable even with a matching "urls" entry.
      {R"({"version":"1.6","urls":{"x86_64":"https://quorvane.example/a"}})", false, {}, false},
      {R"({"version":"1.6","url":"https://quorvane.example/get","extra":[1,{"x":2}]})", true,
       https_link, true},
      {R"({"version":"1.6","url":"https://quorvane.example/get","url":"https://quorvane.example/b"})",
       false,
       {},
       false},
      {R"({"version":"1.6","url":"https://quorvane.example/get","urls":{"a":"1","a":"2"}})",
       false,
       {},
       false},
      {R"({"version":"1.6","url":"https://quorvane.example/get","notes":null})", false, {}, false},
      {R"({"version":"1.6","url":"https://quorvane.example/get"} x)", false, {}, false},
      {R"({"version":"1.6","url":"https://quorvane.example/get"}  )", true, https_link, true},
      {R"({"version":1.6,"url":"https://quorvane.example/get"})", false, {}, false},
      {R"({"version":"1.6","url":"https://quorvane.example/get","urls":{"x86_64":3}})",
       false,
       {},
       false},
      {R"([1])", false, {}, false},
      {"", false, {}, false},
      // "urls" for another architecture only gives "url".
      {R"({"version":"1.6","url":"https://quorvane.example/get","urls":{"aarch64":"https://quorvane.example/arm"}})",
       true, https_link, true},
      {R"({"version":"1.6","url":"https://quorvane.example/get","urls":{"x86_64":"https://quorvane.example/intel"}})",
       true, std::string("https://quorvane.example/intel"), true},
      {R"({"version":"1.6","url":"/downloads/app.zip"})", true,
       std::string("https://quorvane.example/downloads/app.zip"), true},
      {R"({"version":"1.6","url":"//quorvane.example/x"})", true, std::nullopt, false},
      {R"({"version":"1.6","url":"https://other.example/x"})", true, std::nullopt, false},
      {R"({"version":"1.6","url":""})", true, std::nullopt, false},
      {R"({"version":"1.5.3","url":"https://quorvane.example/get"})", true, https_link, false},
  };
  for (const Case& c : cases) {
    auto check = check_of(c.text);
    ASSERT_EQ(check.has_value(), c.readable) << c.text;
    // For unreadable rows the url and newer columns are only fillers and are not compared.
    if (!check) continue;
    EXPECT_EQ(check->url, c.url) << c.text;
    EXPECT_EQ(check->newer, c.newer) << c.text;
    // The version is expected exactly as read in every readable row, those with a refused link
    // included.
    EXPECT_EQ(check->latest, std::optional<std::string>(read_feed(c.text)->version)) << c.text;
    EXPECT_FALSE(check->can_install);
  }
}

// 1.6 is above 1.5.3 even with the spaces round it, so newer can be false here only because the
// link is on another host. The version is reported with its spaces, as it is trimmed for the
// comparison alone.
TEST(Feed, LatestAndNotesAreKeptWhenTheLinkIsRefused) {
  auto check =
      check_of(R"({"version":" 1.6 ","notes":"New roles","url":"https://other.example/x"})");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->latest, " 1.6 ");
  EXPECT_EQ(check->notes, "New roles");
  EXPECT_FALSE(check->newer);
  // Comparing the dumped text also pins the key order and the explicit null for the missing url.
  EXPECT_EQ(
      to_json(*check).dump(),
      R"({"current":"1.5.3","latest":" 1.6 ","newer":false,"url":null,"notes":"New roles","canInstall":false})");
}

TEST(Feed, NotesAreCutAt500CodePointsAndBlankNotesAreNull) {
  std::string long_notes;
  // One-byte and two-byte characters alternate, so 500 code points take 250 + 500 = 750 bytes. A
  // cut at 500 bytes would keep 166 pairs (498 bytes), one "a" and half of the next character, and
  // fail the length check.
  for (int i = 0; i < 600; ++i) long_notes += (i % 2 ? "\xC3\xA9" : "a");
  Json feed = {{"version", "1.6"}, {"url", "/x"}, {"notes", long_notes}};
  auto check = check_of(feed.dump());
  ASSERT_TRUE(check && check->notes);
  EXPECT_EQ(qv::utf8::length(*check->notes), 500u);
  EXPECT_TRUE(long_notes.starts_with(*check->notes));
  feed["notes"] = "  \n\r\n \t";
  EXPECT_EQ(check_of(feed.dump())->notes, std::nullopt);
  feed.erase("notes");
  EXPECT_EQ(check_of(feed.dump())->notes, std::nullopt);
  // Not trimmed when kept.
  feed["notes"] = "\nFixes\n";
  EXPECT_EQ(check_of(feed.dump())->notes, "\nFixes\n");
}

// The whole argument list is compared because its order matters: "--proto", "--max-time" and
// "--max-filesize" each take the argument after them as their value.
TEST(FetchFeed, RunsCurlWithExactlyItsArgumentsAndReadsTheOutcome) {
  const Settings settings = site_settings();
  FakePrograms programs;
  // "/d" is a site path, which becomes an accepted link; without one newer would be false whatever
  // the version.
  programs.answer = exited_with(R"({"version":"1.6","url":"/d"})");
  auto good = fetch_feed(settings, programs, "1.5.3");
  ASSERT_TRUE(good) << good.error();
  EXPECT_TRUE(good->newer);
  ASSERT_EQ(programs.runs.size(), 1u);
  EXPECT_EQ(
      programs.runs[0],
      (std::vector<std::string>{"/usr/bin/curl", "--fail", "--silent", "--show-error", "--location",
                                "--proto", "=https", "--max-time", "10", "--max-filesize", "65536",
                                "https://quorvane.example/latest.json"}));
  EXPECT_EQ(programs.caps[0], 65536u);

  // A start error is passed on with its own code, while the other failures share UPDATE_CHECK and
  // differ in their text. The row with exit 22 shows that the exit is looked at before the output:
  // "{}" is no feed either, but would give the other message. The 70,000 spaces exceed the cap of
  // 65,536 and so count as a failed run, not as an unreadable list.
  struct Case {
    const char* label;
    std::optional<int> start_error;
    Captured answer;
    std::string_view code;
    std::string message;
  } cases[] = {
      {"curl missing", ENOENT, {}, codes::FILE, ""},
      {"non-zero exit",
       {},
       exited_with("{}", 22),
       codes::UPDATE_CHECK,
       "Couldn't reach the Quorvane website"},
      {"empty output",
       {},
       exited_with(""),
       codes::UPDATE_CHECK,
       "The version list couldn't be read"},
      {"not a feed",
       {},
       exited_with("<html>"),
       codes::UPDATE_CHECK,
       "The version list couldn't be read"},
      {"70,000 bytes",
       {},
       exited_with(std::string(70000, ' ')),
       codes::UPDATE_CHECK,
       "Couldn't reach the Quorvane website"},
  };
  for (const Case& c : cases) {
    FakePrograms failing;
    failing.start_error = c.start_error;
    failing.answer = c.answer;
    auto result = fetch_feed(settings, failing, "1.5.3");
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error().code(), c.code) << c.label;
    // An empty message marks a row whose text is not compared, only its code.
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().text(), c.message) << c.label;
    }
  }
}

// Runs the system's curl against a local server. CURL_CA_BUNDLE is set in this process so that the
// curl it starts inherits it and accepts the server's certificate.
TEST(FetchFeed, TheRealCurlReadsAFeedAndIsCutOffPastTheCap) {
  const fs::path folder = fresh_folder("curl");
  // Removed after the server has stopped (locals end in reverse order).
  struct Removed {
    fs::path path;
    ~Removed() {
      // With an error_code, remove_all reports a failure there instead of throwing; an exception
      // leaving a destructor would end the whole test program.
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removed{folder};
  qv::testing::HttpsTestServer server(folder);
  ASSERT_GT(server.port(), 0);
  Settings settings = site_settings();
  // The link "/get" is completed with site_host, so this has to be the same host text that
  // server.url puts into its addresses, or the comparison of read->url below fails.
  settings.site_host = server.host();
  settings.feed_url = server.url("/latest.json");
  ::setenv("CURL_CA_BUNDLE", server.ca_file().c_str(), 1);
  // The second body is longer than 65,536 bytes and is sent without a Content-Length, so its size
  // can't be known before it arrives. Whether curl or the output cap stops it, fetch_feed gives
  // the same error.
  server.set_routes({{"/latest.json", {{"body", R"({"version":"1.6","url":"/get","notes":"n"})"}}},
                     {"/big.json", {{"body", std::string(70000, ' ')}, {"length", false}}}});
  SystemPrograms programs;
  auto read = fetch_feed(settings, programs, "1.5.3");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->url, server.url("/get"));
  EXPECT_TRUE(read->newer);

  settings.feed_url = server.url("/big.json");
  auto big = fetch_feed(settings, programs, "1.5.3");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(), "Couldn't reach the Quorvane website");
  ::unsetenv("CURL_CA_BUNDLE");
}

// The host must match byte for byte and be followed by the end, "/", "?" or "#": a port, a user
// name, capitals, a final dot or a longer name like quorvane.examples are all refused. So are
// control characters, white space beyond ASCII and bytes that aren't UTF-8, while the "é" in a
// path is fine. The row with the NUL gives its length, 8 + 16 + 1 + 1 = 26, because the string
// would otherwise end before that byte.
TEST(SafeUrl, FollowsOneTable) {
  struct Case {
    std::string url;
    bool accepted;
  } cases[] = {
      {"https://quorvane.example", true},
      {"https://quorvane.example?x=1", true},
      {"https://quorvane.example#top", true},
      {"https://quorvane.example/downloads/caf\xC3\xA9.tar.gz", true},
      {"https://", false},
      {"https:///x", false},
      {"http://quorvane.example/x", false},
      {"HTTPS://quorvane.example/x", false},
      {"https://quorvane.example:443/x", false},
      {"https://user@quorvane.example/x", false},
      {"https://QUORVANE.example/x", false},
      {"https://quorvane.example./x", false},
      {"https://quorvane.examples/x", false},
      {"https://quorvane.example/a b", false},
      {"https://quorvane.example/a?b=\tc", false},
      {"https://quorvane.example/a#\n", false},
      {"https://quorvane.example/\xC2\xA0", false},
      {"https://quorvane.example/\xE2\x80\xA8", false},
      {"https://quorvane.example/\x7F", false},
      {"https://quorvane.example/\xC2\x85", false},
      {"https://quorvane.example/\xE3\x80\x80", false},
      {std::string("https://quorvane.example/\0", 26), false},
      {"https://quorvane.example/\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_url(SITE, c.url).has_value(), c.accepted) << c.url;
    if (c.accepted) {
      // An accepted link comes back unchanged, with nothing escaped or normalised.
      EXPECT_EQ(*safe_url(SITE, c.url), c.url);
    }
  }
  // With no site host everything is refused.
  EXPECT_EQ(safe_url("", "https://quorvane.example"), std::nullopt);
  EXPECT_EQ(safe_url("", "https:///x"), std::nullopt);
}

// The surroundings of an Updates object: the caller picks the runner, and so whether a link is
// only recorded or really handed to a program.
Ground ground_with(std::shared_ptr<Programs> programs, Settings settings = site_settings()) {
  Ground ground;
  ground.settings = std::move(settings);
  ground.programs = std::move(programs);
  ground.facts = std::make_shared<test::FakeFacts>();
  return ground;
}

TEST(OpenUpdate, RefusesOtherLinksAndHandsTheAddressOverAsOneArgument) {
  auto programs = std::make_shared<FakePrograms>();
  Updates updates(ground_with(programs));
  auto refused = updates.open_update("https://other.example/x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_json().dump(),
            R"({"code":"UPDATE_CHECK","message":"That isn't a Quorvane download link"})");
  // The link is checked before the runner is called, so a refused one leaves no trace here.
  EXPECT_TRUE(programs->opened.empty());

  auto opened = updates.open_update("https://quorvane.example/download");
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, Json(nullptr));
  EXPECT_EQ(programs->opened, std::vector<std::string>{"https://quorvane.example/download"});

  // The link is still a good one, so the error can come only from the opener that fails to start.
  programs->open_error = ENOENT;
  auto missing = updates.open_update("https://quorvane.example/download");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), codes::FILE);

  // Default settings carry no site host, so the link accepted above is refused here.
  Updates no_site(ground_with(programs, Settings{}));
  EXPECT_FALSE(no_site.open_update("https://quorvane.example/download"));
}

// The opener is a real shell script that writes down how many arguments it got and the first of
// them, which shows that the link passes through no shell on its way.
TEST(OpenUpdate, ARecordingOpenerStartedForRealGetsTheAddressUnread) {
  const fs::path folder = fresh_folder("opener");
  const fs::path opener = folder / "opener";
  const fs::path record = folder / "record";
  {
    // The inner block closes the stream, which writes the script out in full before it is run;
    // Linux also refuses to execute a file that is still open for writing.
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << "'\nexit 3\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  Updates updates(ground_with(std::make_shared<SystemPrograms>(opener.string())));
  // A shell would run $(touch${IFS}x) and `id` and split the line at ";" and "&". ${IFS} stands
  // where a space would be, since safe_url refuses links with a space.
  const std::string link = "https://quorvane.example/get?a=$(touch${IFS}x);b=`id`&c=caf\xC3\xA9";
  auto opened = updates.open_update(link);
  ASSERT_TRUE(opened) << opened.error();  // a non-zero exit still replies null
  EXPECT_EQ(*opened, Json(nullptr));
  // The record is read straight away, which relies on open_update returning only after the script
  // has ended.
  std::ifstream in(record);
  std::string count, argument;
  std::getline(in, count);
  std::getline(in, argument);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, link);
  // A file named "x" in the working folder would mean that the touch inside the link had been run.
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));

  // A program that can't be started is an error, unlike the one above that started and exited with
  // 3.
  Updates missing(ground_with(std::make_shared<SystemPrograms>((folder / "none").string())));
  auto failed = missing.open_update("https://quorvane.example/x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), codes::FILE);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::host::updates
