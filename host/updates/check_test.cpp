// The update check: the usage words on an injected clock, and the command
// with a fake facility and a fake curl, through every outcome.
#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/test_support.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/fakes/fake_catalog_reads.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/state.hpp"
#include "host/updates/service.hpp"
#include "host/updates/test_support.hpp"
#include "host/updates/usage.hpp"

namespace qv::host::updates {
namespace {

using Json = nlohmann::ordered_json;
using qv::Date;

// Puts a comma only between words, so no words give an empty string. The tables below use that
// empty string to mean that nothing is to be sent.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) out += (out.empty() ? "" : ",") + word;
  return out;
}

TEST(Usage, WordsAndHeadersFollowOneTable) {
  // One row fixes both the words and the headers. The last counted date is compared as a whole
  // date: July 2026 to July 2027 still gives "month" although the month number is the same, and 31
  // December 2026 to 1 January 2027 gives "day,month" without "week" because both days fall in ISO
  // week 53.
  struct Case {
    const char* label;
    Date today;
    std::optional<Date> last;
    bool first, enabled;
    std::string words;
    // Kept apart from `words` because the two headers do not always go together: a lone "first",
    // sent when the clock was set back, goes without the version.
    bool version_header;
  } cases[] = {
      {"new catalog", {2026, 7, 1}, {}, true, true, "day,week,month,first", true},
      {"same day", {2026, 7, 1}, Date{2026, 7, 1}, false, true, "", false},
      {"next day, same week and month", {2026, 7, 2}, Date{2026, 7, 1}, false, true, "day", true},
      {"Monday after a Sunday", {2026, 6, 15}, Date{2026, 6, 14}, false, true, "day,week", true},
      {"new year in ISO week 53", {2027, 1, 1}, Date{2026, 12, 31}, false, true, "day,month", true},
      {"clock set back, first mark", {2026, 7, 1}, Date{2026, 8, 1}, true, true, "first", false},
      {"clock set back", {2026, 7, 1}, Date{2026, 8, 1}, false, true, "", false},
      {"off", {2026, 7, 1}, {}, true, false, "", false},
      {"a year later, same week number",
       {2027, 7, 1},
       Date{2026, 7, 2},
       false,
       true,
       "day,week,month",
       true},
  };
  for (const Case& c : cases) {
    Usage got = usage(c.today, c.last, c.first, c.enabled, "1.5.3");
    EXPECT_EQ(joined(got.words), c.words) << c.label;
    // The expected list is built in sending order, check words before version, and the comparison
    // with `got.headers` depends on that order.
    Headers expected;
    if (!c.words.empty()) expected.emplace_back("X-Quorvane-Check", c.words);
    if (c.version_header) expected.emplace_back("X-Quorvane-Version", "1.5.3");
    EXPECT_EQ(got.headers, expected) << c.label;
  }
}

TEST(Usage, TheCountedDateToleratesWhiteSpaceBetweenItsParts) {
  EXPECT_EQ(read_counted_on("2026-07-01"), (Date{2026, 7, 1}));
  EXPECT_EQ(read_counted_on(" 2026 - 07 -01\n"), (Date{2026, 7, 1}));
  // Each text breaks the format in its own way. "2026-02-30" has the right shape but names no real
  // day, so matching digits is not enough; a fourth part or a leading sign also makes the whole
  // text unreadable rather than being skipped.
  for (const char* bad : {"", "yesterday", "2026-02-30", "2026-07", "2026/07/01", "2026-07-01-02",
                          "2026-0x-01", "-2026-07-01"})
    EXPECT_EQ(read_counted_on(bad), std::nullopt) << bad;
}

// A facility that answers as told and records what it was asked.
class FakeFacility : public UpdateFacility {
 public:
  // Left at its default value, this is the "no update" outcome, which counts as a completed check.
  // Tests assign `{}` to return to it.
  CheckOutcome answer;
  std::vector<std::string> endpoints;
  std::vector<Headers> headers;

  // Records the call before answering, so a check told to fail still leaves its endpoint and
  // headers behind. An empty `endpoints` therefore proves that the facility step was not reached.
  CheckOutcome check(const std::string& endpoint, const Headers& sent,
                     const std::string&) override {
    endpoints.push_back(endpoint);
    headers.push_back(sent);
    return answer;
  }
  Expected<std::vector<uint8_t>, std::string> download(const FoundUpdate&,
                                                       const ChunkCallback&) override {
    return std::string("not here");
  }
  Expected<void, std::string> verify(const FoundUpdate&, std::span<const uint8_t>) override {
    return {};
  }
  Expected<std::unique_ptr<StagedInstall>, std::string> stage(const FoundUpdate&,
                                                              std::span<const uint8_t>) override {
    return std::string("not here");
  }
};

// The version and notes given here reach the reply, but `download_url` does not: the reply's "url"
// comes from the feed and is null when the feed failed.
CheckOutcome found(std::string version, std::optional<std::string> notes = "Notes") {
  CheckOutcome out;
  out.kind = CheckOutcome::Kind::Update;
  out.update.version = std::move(version);
  out.update.notes = std::move(notes);
  out.update.download_url = "https://quorvane.example/a.tar.gz";
  return out;
}

// The text ends up in the diagnostic line, after "quorvane update check: ", and not in the reply.
CheckOutcome failed(std::string text) {
  CheckOutcome out;
  out.kind = CheckOutcome::Kind::Failed;
  out.error = std::move(text);
  return out;
}

constexpr const char* GOOD_FEED = R"({"version":"1.5.5","url":"/download","notes":"Feed notes"})";

class CheckCommand : public ::testing::Test {
 protected:
  CheckCommand() {
    auto db = catalog::open(dir / "catalog.sqlite");
    state = std::make_unique<AppState>(Paths::under(dir.path()), std::move(*db),
                                       std::make_shared<fakes::FakeCatalogReads>());
    app.set_version("1.5.3");
    programs->answer = test::exited_with(GOOD_FEED);
    ground.settings.site_host = "quorvane.example";
    ground.settings.feed_url = "https://quorvane.example/latest.json";
    ground.settings.updater_endpoint = "https://quorvane.example/update.json";
    ground.settings.pubkey = "key";
    ground.settings.arch = "x86_64";
    ground.programs = programs;
    ground.facts = std::make_shared<test::FakeFacts>();
    ground.facility = facility;
    // Reads the member at each call, as the environment and diagnostic callbacks below do, so a
    // test can move the date or set the manifest address between two checks. The callbacks hold
    // `this` and must not outlive the fixture.
    ground.today = [this] { return today; };
    ground.env = [this](const char* name) -> std::optional<std::string> {
      // Any other variable looks unset, so the real environment of the test run cannot change a
      // result.
      if (std::string(name) == "QUORVANE_UPDATE_MANIFEST") return manifest_env;
      return std::nullopt;
    };
    ground.diagnostic = [this](const std::string& line) { lines.push_back(line); };
  }

  // Builds a new `Updates` for each call, so changes to `ground` take effect at the next check.
  // What lasts from one check to the next is in the catalog and in `pending`.
  Result<Json> check() { return Updates(ground).check_for_update(app, *state, pending); }

  // The outer result is dereferenced without a test, so a failed read is not handled; an absent
  // key comes back as nullopt. The lock ends with the function and is not held while a check runs.
  std::optional<std::string> setting(std::string_view key) {
    auto db = state->catalog.lock();
    return *catalog::setting(*db, key);
  }
  void set(std::string_view key, std::string_view value) {
    auto db = state->catalog.lock();
    (void)catalog::set_setting(*db, key, value);
  }

  // Declared before `state` so that the folder exists when the catalog is opened in it and is
  // removed only after `state` has been destroyed.
  catalog::test::TempDir dir;
  std::unique_ptr<AppState> state;
  fakes::FakeAppHandle app;
  PendingUpdate pending;
  // Shared with `ground`, so changing the answer here changes what the next check gets.
  std::shared_ptr<test::FakePrograms> programs = std::make_shared<test::FakePrograms>();
  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  Ground ground;
  Date today{2026, 7, 1};
  std::optional<std::string> manifest_env;
  std::vector<std::string> lines;
};

TEST_F(CheckCommand, ANewCatalogCountsOnceADayAndKeepsTheMarkWhileOff) {
  ASSERT_EQ(setting("update_first_check"), "1");
  ASSERT_TRUE(check());
  EXPECT_EQ(facility->headers.back(), (Headers{{"X-Quorvane-Check", "day,week,month,first"},
                                               {"X-Quorvane-Version", "1.5.3"}}));
  EXPECT_EQ(setting("update_counted_on"), "2026-07-01");
  EXPECT_EQ(setting("update_first_check"), std::nullopt);

  ASSERT_TRUE(check());
  // The facility is still asked on the second check of a day; it just gets no headers.
  EXPECT_TRUE(facility->headers.back().empty());
  EXPECT_EQ(setting("update_counted_on"), "2026-07-01");

  today = {2026, 7, 2};
  facility->answer = failed("no network");
  // The check succeeds although the facility failed, because the feed answered.
  ASSERT_TRUE(check());
  EXPECT_EQ(facility->headers.back(),
            (Headers{{"X-Quorvane-Check", "day"}, {"X-Quorvane-Version", "1.5.3"}}));
  EXPECT_EQ(setting("update_counted_on"), "2026-07-01");  // a failed step changes nothing
  facility->answer = {};
  // The date is still 1 July after the failure, so the retry sends "day" again and only now moves
  // the date on.
  ASSERT_TRUE(check());
  EXPECT_EQ(facility->headers.back(),
            (Headers{{"X-Quorvane-Check", "day"}, {"X-Quorvane-Version", "1.5.3"}}));
  EXPECT_EQ(setting("update_counted_on"), "2026-07-02");

  // Off: nothing sent, the first mark survives until a counted check.
  set("update_first_check", "1");
  set("check_for_updates", "off");
  today = {2026, 7, 3};
  ASSERT_TRUE(check());
  EXPECT_TRUE(facility->headers.back().empty());
  EXPECT_EQ(setting("update_first_check"), "1");
  set("check_for_updates", "on");
  ASSERT_TRUE(check());
  // 2 and 3 July 2026 share a week and a month, so only "day" is due, joined by the mark that was
  // kept while checks were off.
  EXPECT_EQ(facility->headers.back().front().second, "day,first");
  EXPECT_EQ(setting("update_first_check"), std::nullopt);
}

TEST_F(CheckCommand, AFutureOrUnreadableCountedDate) {
  set("update_counted_on", "2026-08-01");
  ASSERT_TRUE(check());
  // No period has passed since a date in the future, so only the first mark is sent, without the
  // version. The check then writes today's date, which moves the stored one back and lets later
  // days count again.
  EXPECT_EQ(facility->headers.back(), (Headers{{"X-Quorvane-Check", "first"}}));
  EXPECT_EQ(setting("update_counted_on"), "2026-07-01");

  set("update_counted_on", "not a date");
  ASSERT_TRUE(check());
  // An unreadable date is treated as no date, so every period is due. "first" is missing because
  // the check above used up the mark.
  EXPECT_EQ(facility->headers.back().front().second, "day,week,month");
}

TEST_F(CheckCommand, EveryOutcomeGivesItsReplyAndSlots) {
  FoundUpdate earlier;
  earlier.version = "1.5.4";
  struct Case {
    const char* label;
    bool feed_ok;
    CheckOutcome outcome;
    std::string reply;  // empty: rejected with the feed's error
    bool found_after;   // the found-update slot holds the new update
    // Only a newly found update drops the archive. A "no update" outcome empties the found slot
    // but leaves the archive.
    bool archive_after;
    bool counted;
  } cases[] = {
      {"feed, no update",
       true,
       {},
       R"({"current":"1.5.3","latest":"1.5.5","newer":true,"url":"https://quorvane.example/download","notes":"Feed notes","canInstall":false})",
       false,
       true,
       true},
      {"failed feed, no update",
       false,
       {},
       R"({"current":"1.5.3","latest":"1.5.3","newer":false,"url":null,"notes":null,"canInstall":false})",
       false,
       true,
       true},
      {"feed, update", true, found("1.5.6"),
       R"({"current":"1.5.3","latest":"1.5.6","newer":true,"url":"https://quorvane.example/download","notes":"Notes","canInstall":true})",
       true, false, true},
      {"failed feed, update", false, found("1.5.6", std::nullopt),
       R"({"current":"1.5.3","latest":"1.5.6","newer":true,"url":null,"notes":null,"canInstall":true})",
       true, false, true},
      {"feed, failed step", true, failed("no network"),
       R"({"current":"1.5.3","latest":"1.5.5","newer":true,"url":"https://quorvane.example/download","notes":"Feed notes","canInstall":false})",
       false, true, false},
      {"failed feed, failed step", false, failed("no network"), "", false, true, false},
  };
  for (const Case& c : cases) {
    set("update_counted_on", "2026-06-01");
    // Both slots and an old date are filled before every case, so that a kept value can be told
    // from one cleared or replaced.
    pending.set_found(earlier);
    pending.set_archive({1, 2, 3});
    lines.clear();
    programs->answer = c.feed_ok ? test::exited_with(GOOD_FEED) : test::exited_with("", 6);
    facility->answer = c.outcome;
    auto reply = check();
    // The command rejects only when feed and facility both fail; either one alone is enough for a
    // reply.
    if (c.reply.empty()) {
      ASSERT_FALSE(reply) << c.label;
      EXPECT_EQ(reply.error().to_json().dump(),
                R"({"code":"UPDATE_CHECK","message":"Couldn't reach the Quorvane website"})");
    } else {
      ASSERT_TRUE(reply) << c.label << reply.error();
      EXPECT_EQ(reply->dump(), c.reply) << c.label;
    }
    const bool failed_step = c.outcome.kind == CheckOutcome::Kind::Failed;
    auto slot = pending.found();
    if (failed_step) {
      EXPECT_EQ(slot->version, "1.5.4") << c.label;
      // Exactly one line is expected even when the feed failed too, so the feed's failure adds
      // none of its own.
      EXPECT_EQ(lines, std::vector<std::string>{"quorvane update check: no network"}) << c.label;
    } else if (c.found_after) {
      EXPECT_EQ(slot->version, "1.5.6") << c.label;
    } else {
      EXPECT_FALSE(slot) << c.label;
    }
    EXPECT_EQ(pending.has_archive(), c.archive_after) << c.label;
    EXPECT_EQ(setting("update_counted_on"), c.counted ? "2026-07-01" : "2026-06-01") << c.label;
  }
}

TEST_F(CheckCommand, AFeedJobThatDiesRejectsAndChangesNothing) {
  set("update_counted_on", "2026-06-01");
  FoundUpdate earlier;
  earlier.version = "1.5.4";
  pending.set_found(earlier);
  pending.set_archive({1, 2, 3});
  // An exception differs from a feed program that exits with an error: that one lets the facility
  // step go on, while this ends the check and its text becomes the rejection message.
  programs->throw_text = "the feed job broke";
  auto reply = check();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().to_json().dump(),
            R"({"code":"UPDATE_CHECK","message":"the feed job broke"})");
  EXPECT_TRUE(facility->endpoints.empty());  // the facility step is not run
  EXPECT_EQ(pending.found()->version, "1.5.4");
  EXPECT_TRUE(pending.has_archive());
  EXPECT_EQ(setting("update_counted_on"), "2026-06-01");
  EXPECT_TRUE(lines.empty());
}

TEST_F(CheckCommand, TheManifestAddressComesFromTheEnvironment) {
  manifest_env = "http://127.0.0.1:1/update.json";
  auto insecure = check();
  ASSERT_TRUE(insecure);
  EXPECT_EQ(insecure->at("latest"), "1.5.5");  // the feed's reply
  // A refused address does not fall back to the built-in endpoint: the facility step is skipped
  // and the feed alone supplies the reply.
  EXPECT_TRUE(facility->endpoints.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("quorvane update check: the manifest address must use https"));

  // An address of white space only counts as unset, so the configured endpoint is used.
  manifest_env = " \t ";
  ASSERT_TRUE(check());
  EXPECT_EQ(facility->endpoints.back(), "https://quorvane.example/update.json");

  manifest_env = "https://127.0.0.1:9/m.json";
  ASSERT_TRUE(check());
  EXPECT_EQ(facility->endpoints.back(), "https://127.0.0.1:9/m.json");

  lines.clear();
  manifest_env = "not a url";
  ASSERT_TRUE(check());
  EXPECT_EQ(lines, std::vector<std::string>{"quorvane update check: bad manifest address"});
}

TEST_F(CheckCommand, ReleaseNotesAreCutAt500) {
  facility->answer = found("1.6.0", std::string(600, 'n'));
  auto reply = check();
  ASSERT_TRUE(reply);
  // The cut leaves exactly 500 characters, with no mark added to show that text is missing.
  EXPECT_EQ(reply->at("notes"), std::string(500, 'n'));
  facility->answer = found("1.6.0", " \n ");
  // Blank notes become null and are not replaced by the feed's "Feed notes", although the feed
  // answered.
  EXPECT_EQ(check()->at("notes"), nullptr);
}

TEST_F(CheckCommand, WithoutASiteOrAKeyNothingIsRunOrSent) {
  const std::string not_set_up =
      R"({"current":"1.5.3","latest":null,"newer":false,"url":null,"notes":null,"canInstall":false})";
  // The site and both addresses are still set here, so the missing key alone is enough to switch
  // the check off, the feed request included.
  ground.settings.pubkey.clear();
  auto no_key = check();
  ASSERT_TRUE(no_key);
  EXPECT_EQ(no_key->dump(), not_set_up);
  ground.settings = Settings{};
  auto no_site = check();
  ASSERT_TRUE(no_site);
  EXPECT_EQ(no_site->dump(), not_set_up);
  EXPECT_TRUE(programs->runs.empty());
  EXPECT_TRUE(facility->endpoints.empty());
  // The first mark is not used up, so it is still there for a check that is counted.
  EXPECT_EQ(setting("update_first_check"), "1");
}

}  // namespace
}  // namespace qv::host::updates
