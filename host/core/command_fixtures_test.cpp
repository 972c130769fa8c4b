// The command table against the shared command fixtures: the table copy
// entry by entry, and each command's example arguments sent through the
// dispatcher to the fakes, its example reply and error objects compared as
// the page would receive them. Run over the fake fixtures (which also show
// that every kind of drift is reported) and over testing/ipc/.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"

namespace qv::host {
namespace {

using qv::testing::CommandFixtures;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::FixtureCommand;

// The path is built from QV_SOURCE_DIR, so the test reads the source tree's fixtures whatever its
// working directory is.
std::unique_ptr<CommandFixtures> shared_fixtures() {
  return qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
}

// Sends every example of `fixtures` through the dispatcher and checks what the
// fake received and what the page gets back.
void check_examples(const CommandFixtures& fixtures) {
  // One harness serves every row, so calls recorded for one command would still be there for the
  // next unless they are cleared.
  CommandHarness harness;
  for (const FixtureCommand& row : fixtures.table()) {
    SCOPED_TRACE(row.name);
    const CommandSpec* spec = find_command(row.name);
    // A failed ASSERT returns from this helper, so the remaining rows are not checked in that run;
    // the trace above names the row that stopped it.
    ASSERT_NE(spec, nullptr);
    auto example = fixtures.example(row.name);
    ASSERT_TRUE(example.has_value()) << "no example for " << row.name;
    std::string args_text = write_json(example->args);

    harness.fakes().reply(spec->command, example->reply);
    // Cleared just before the call, so the count of one below covers this command's success
    // example alone.
    harness.fakes().clear_calls();
    CommandOutcome outcome = harness.call(row.name, args_text);
    ASSERT_TRUE(outcome.ok()) << outcome;
    EXPECT_EQ(outcome.reply, write_json(example->reply));

    auto calls = harness.fakes().calls_of(spec->command);
    ASSERT_EQ(calls.size(), 1u);
    // Decoded arguments are matched to the table by position: args[i] of the recorded call belongs
    // to spec->args[i]. A key the example leaves out is expected as JSON null, which is how an
    // absent optional argument must come back from arg_to_json.
    for (size_t i = 0; i < spec->args.size(); ++i) {
      std::string key(spec->args[i].key);
      Json sent = example->args.is_object() ? example->args.value(key, Json()) : Json();
      EXPECT_EQ(arg_to_json(calls[0].args[i]), sent) << "key " << key;
    }

    // Each error example repeats the same valid arguments, so the fake's failure is what decides
    // the outcome.
    for (const Json& error : example->errors) {
      harness.fakes().fail(spec->command, qv::testing::fixture_error(error));
      CommandOutcome failed = harness.call(row.name, args_text);
      ASSERT_EQ(failed.kind, CommandOutcome::Kind::error) << failed;
      EXPECT_EQ(write_json(failed.error), write_json(error));
    }
  }
}

TEST(CommandFixtures, FakeFixturesAgreeWithTheTable) {
  auto fixtures = qv::testing::fake_fixtures();
  EXPECT_EQ(qv::testing::compare_tables(command_table(), fixtures->table(), false),
            std::vector<std::string>{});
}

TEST(CommandFixtures, EveryDriftIsReportedByName) {
  std::span<const CommandSpec> host = command_table().subspan(0, 6);
  std::vector<FixtureCommand> rows;
  // The rows start as an exact copy of the first six commands, which the next check confirms, so
  // every difference reported later comes from the edits below.
  for (const CommandSpec& spec : host) rows.push_back(qv::testing::fixture_row(spec));
  EXPECT_TRUE(qv::testing::compare_tables(host, rows, true).empty());

  // Looks the row up afresh on each use, because erasing from or appending to rows can invalidate
  // a reference. The result is dereferenced unchecked, so the name must still be in rows.
  auto named = [&](std::string_view name) -> FixtureCommand& {
    return *std::find_if(rows.begin(), rows.end(),
                         [&](const FixtureCommand& r) { return r.name == name; });
  };
  rows.erase(rows.begin() + 1);  // choose_and_import
  rows.push_back(FixtureCommand{"open_door", {}, false, {}});
  // The list goes from [id] to [id, force] and then to [force], which gives one missing key and
  // one extra key.
  named("select_snapshot").args.push_back({"force", "bool", false, {}, "", {}});
  named("select_snapshot").args.erase(named("select_snapshot").args.begin());
  named("query_players").args[1].type = "int";
  named("player_stats").args[1].tokens.pop_back();
  named("player_stats").args[3].optional = false;
  named("cancel_import").state = {"app", "AppState"};

  std::vector<std::string> found = qv::testing::compare_tables(host, rows, true);
  // Reports follow the host table's order, not the order of the edits, and the row unknown to the
  // host comes last.
  std::vector<std::string> expected = {
      "choose_and_import: missing from the fixtures",
      "cancel_import: state [AppState] in the host, [app, AppState] in the fixtures",
      "select_snapshot: key id missing from the fixtures",
      "select_snapshot: extra key force in the fixtures",
      "query_players: key generation is uint in the host, int in the fixtures",
      "player_stats: key pool tokens [league, topLeagues, squad] in the host, [league, "
      "topLeagues] in the fixtures",
      "player_stats: key season optional true in the host, false in the fixtures",
      "open_door: not a command of the host",
  };
  EXPECT_EQ(found, expected);
}

TEST(CommandFixtures, FakeExamplesReachTheFakesAndComeBack) {
  check_examples(*qv::testing::fake_fixtures());
}

TEST(CommandFixtures, SharedFixturesAgreeWithTheTable) {
  auto fixtures = shared_fixtures();
  auto rows = fixtures->table();
  // A size mismatch does not stop the test, hence both bounds in the loop below.
  EXPECT_EQ(rows.size(), COMMAND_COUNT);
  EXPECT_EQ(qv::testing::compare_tables(command_table(), rows, true), std::vector<std::string>{});
  // The copy keeps the table's order.
  for (size_t i = 0; i < rows.size() && i < COMMAND_COUNT; ++i)
    EXPECT_EQ(rows[i].name, command_table()[i].name);
}

TEST(CommandFixtures, SharedExamplesReachTheFakesAndComeBack) {
  check_examples(*shared_fixtures());
}

}  // namespace
}  // namespace qv::host
