// The dispatcher through the command harness: name matching, state look-up,
// argument decoding and its rejection texts, the bytes kind, replies and
// errors, inline answers and completion order.
#include "host/core/dispatcher.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

#include "testing/command_harness.hpp"

namespace qv::host {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using Kind = CommandOutcome::Kind;

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. On a
// wrong kind the failure is recorded and the text is still compared by the caller.
std::string rejection_text(const CommandOutcome& outcome) {
  EXPECT_EQ(outcome.kind, Kind::text) << outcome;
  return outcome.text;
}

// Sends an empty object to each command of the table. Those without a required argument must reach
// a fake body, the rest must be refused before one runs.
TEST(Dispatcher, EveryNameOfTheTableIsServed) {
  CommandHarness harness;
  ASSERT_EQ(command_table().size(), COMMAND_COUNT);
  for (const CommandSpec& spec : command_table()) {
    // The fakes count the bodies that were called, so the difference tells whether this call got
    // through.
    size_t before = harness.fakes().count();
    CommandOutcome outcome = harness.call(spec.name, "{}");
    // Arguments are decoded in table order and optional ones may be missing, so the refusal must
    // name the first required key.
    const ArgSpec* first_required = nullptr;
    for (const ArgSpec& arg : spec.args)
      if (!arg.optional) {
        first_required = &arg;
        break;
      }
    if (first_required == nullptr) {
      EXPECT_EQ(outcome.kind, Kind::reply) << spec.name << ": " << outcome;
      EXPECT_EQ(harness.fakes().count(), before + 1) << spec.name;
    } else {
      // The key and the command each appear twice. For get_player the text is "invalid args `uid`
      // for command `get_player`: command get_player missing required key uid".
      EXPECT_EQ(
          rejection_text(outcome),
          fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                      first_required->key, spec.name, spec.name, first_required->key));
      EXPECT_EQ(harness.fakes().count(), before) << spec.name;
    }
  }
}

// Other case, a trailing space or newline, a prefix, a longer name and an embedded zero byte must
// each miss; nothing is trimmed or folded.
TEST(Dispatcher, NamesMatchExactly) {
  CommandHarness harness;
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal. Without it "nations\0" would end at the zero
  // byte and match the real command.
  for (std::string_view name :
       {"Overview"sv, "overview "sv, "open"sv, "nation"sv, ""sv, "stat_catalogue\n"sv,
        "changes_since_last_loadx"sv, "nations\0"sv}) {
    // Built from the view's length, so the zero byte is both sent and expected back in the text.
    std::string sent(name);
    EXPECT_EQ(rejection_text(harness.call(sent)), "Command " + sent + " not found");
  }
  // Six and 24 bytes: shorter and longer than every name.
  EXPECT_EQ(find_command("nation"), nullptr);
  // The longest name tried here with one character added: 23 characters are found, 24 are not.
  EXPECT_EQ(find_command("changes_since_last_load_"), nullptr);
  EXPECT_NE(find_command("nations"), nullptr);
  EXPECT_NE(find_command("changes_since_last_load"), nullptr);
  EXPECT_EQ(harness.fakes().count(), 0u);
}

// Covers the contract that handle relies on: after a false return the call has not been moved from
// and its resolver still works.
TEST(Dispatcher, AnUnknownNameIsLeftWithTheCaller) {
  CommandHarness harness;
  bool answered = false;
  Call call{"open", Payload(), Resolver([&](Answer) { answered = true; })};
  EXPECT_FALSE(harness.dispatcher().dispatch(std::move(call)));
  EXPECT_FALSE(answered);
  EXPECT_FALSE(call.resolver.answered());
  call.resolver.reject(Json(command_not_found_text(call.name)));
  // The sink has run by the time reject returns, so no waiting is needed.
  EXPECT_TRUE(answered);
}

// Four ways to fail on the same argument share a prefix and differ in the reason: key missing,
// wrong type, null, and a bytes payload, which has no keys.
TEST(Dispatcher, GetPlayerArgumentTexts) {
  CommandHarness harness;
  const std::string prefix = "invalid args `uid` for command `get_player`: ";
  EXPECT_EQ(rejection_text(harness.call("get_player", "{}")),
            prefix + "command get_player missing required key uid");
  EXPECT_EQ(rejection_text(harness.call("get_player", R"({"uid":123})")),
            prefix + "invalid type: integer `123`, expected a string");
  EXPECT_EQ(rejection_text(harness.call("get_player", R"({"uid":null})")),
            prefix + "invalid type: null, expected a string");
  EXPECT_EQ(rejection_text(harness.call_payload("get_player", Payload::raw_bytes({1, 2}))),
            prefix +
                "command get_player expected a value for key uid but the IPC call used a bytes "
                "payload");
  // Arguments are decoded before the body is called, so none of the refusals above may show up in
  // the fakes.
  EXPECT_EQ(harness.fakes().count(), 0u);

  harness.fakes().reply(Command::get_player, Json{{"uid", "1"}});
  CommandOutcome plain = harness.call("get_player", R"({"uid":"1"})");
  // A key that no argument has is ignored, and the body must see the same arguments as without it.
  CommandOutcome extra = harness.call("get_player", R"({"uid":"1","foo":2})");
  EXPECT_EQ(plain.reply, R"({"uid":"1"})");
  EXPECT_EQ(extra.reply, plain.reply);
  auto calls = harness.fakes().calls_of(Command::get_player);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args_json(), calls[1].args_json());
  EXPECT_EQ(calls[1].args_json(), Json({{"uid", "1"}}));
}

// Token spelling, and the rule that null and a missing key mean the same for an optional argument.
TEST(Dispatcher, TokensAndOptionalArguments) {
  CommandHarness harness;
  const std::string prefix = "invalid args `pool` for command `player_stats`: ";
  // Tokens must match their listed spelling exactly: the snake_case form of `topLeagues` is as
  // unknown as `world`.
  EXPECT_EQ(rejection_text(harness.call("player_stats", R"({"uid":"1","pool":"top_leagues"})")),
            prefix +
                "unknown variant `top_leagues`, expected one of `league`, `topLeagues`, "
                "`squad`");
  EXPECT_EQ(rejection_text(harness.call("player_stats", R"({"uid":"1","pool":"world"})")),
            prefix + "unknown variant `world`, expected one of `league`, `topLeagues`, `squad`");
  EXPECT_EQ(rejection_text(harness.call("player_stats", R"({"uid":"1","pool":7})")),
            prefix + "invalid type: integer `7`, expected a string");

  EXPECT_TRUE(harness.call("player_stats", R"({"uid":"1","pool":"topLeagues"})").ok());
  EXPECT_TRUE(harness.call("player_stats", R"({"uid":"1","pool":"league"})").ok());
  EXPECT_TRUE(
      harness.call("player_stats", R"({"uid":"1","pool":"league","keys":null,"season":null})")
          .ok());
  EXPECT_TRUE(
      harness.call("player_stats", R"({"uid":"1","pool":"squad","keys":["goals"],"season":"last"})")
          .ok());
  auto calls = harness.fakes().calls_of(Command::player_stats);
  // The three refused calls are not recorded, so index 0 is the topLeagues call, 1 the bare league
  // call, 2 the one with nulls and 3 the one with all keys.
  ASSERT_EQ(calls.size(), 4u);
  // A token is stored as the position of its spelling, which has to agree with the enumerator's
  // value for run_body to turn it back into a StatsPool.
  EXPECT_EQ(std::get<Token>(calls[0].args[1]).index, static_cast<size_t>(StatsPool::topLeagues));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(calls[1].args[2]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(calls[1].args[3]));
  // Call 1 left `keys` and `season` out, call 2 sent them as null; the body cannot tell the two
  // apart.
  EXPECT_EQ(calls[1].args_json(), calls[2].args_json());
  EXPECT_EQ(calls[3].args_json(),
            Json::parse(R"({"uid":"1","pool":"squad","keys":["goals"],"season":"last"})"));

  // Weights null and left out both reach the body with none.
  EXPECT_TRUE(harness.call("set_role_weights", R"({"kind":"player","roleId":"r1"})").ok());
  EXPECT_TRUE(
      harness.call("set_role_weights", R"({"kind":"staff","roleId":"r1","weights":null})").ok());
  EXPECT_TRUE(harness
                  .call("set_role_weights",
                        R"({"kind":"staff","roleId":"r1","weights":[["pace",3],["flair",1.5]]})")
                  .ok());
  auto weights = harness.fakes().calls_of(Command::set_role_weights);
  ASSERT_EQ(weights.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(weights[0].args[2]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(weights[1].args[2]));
  // The integer 3 in the payload arrives as the double 3.0, as a pair's number has one type
  // whichever way it was written.
  EXPECT_EQ(std::get<Pairs>(weights[2].args[2]), (Pairs{{"pace", 3.0}, {"flair", 1.5}}));
  EXPECT_EQ(rejection_text(harness.call("set_role_weights",
                                        R"({"kind":"staff","roleId":"r1","weights":[["pace"]]})")),
            "invalid args `weights` for command `set_role_weights`: invalid length 1, expected a "
            "pair [text, number]");

  // Neither name nor listId: the body decides.
  harness.fakes().fail(
      Command::save_results_as_list,
      AppError::coded(codes::INVALID_INPUT, "Give a new list name or choose a list"));
  // Both optional arguments are missing, which decoding accepts; the refusal comes from the body
  // and so is an error object with a code, not a plain text.
  CommandOutcome saved =
      harness.call("save_results_as_list", R"({"query":{"offset":0,"limit":5}})");
  ASSERT_EQ(saved.kind, Kind::error) << saved;
  EXPECT_EQ(saved.error["code"], "INVALID_INPUT");
  auto lists = harness.fakes().calls_of(Command::save_results_as_list);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(lists[0].args[1]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(lists[0].args[2]));
}

// Decoding goes through the arguments in table order and stops at the first that fails, whatever
// else is wrong with the payload.
TEST(Dispatcher, TheFirstFailingArgumentWins) {
  CommandHarness harness;
  EXPECT_EQ(rejection_text(harness.call("staff_interest", "{}")),
            "invalid args `uid` for command `staff_interest`: command staff_interest missing "
            "required key uid");
  // `formation` is optional and missing, which is no failure, so the bad `mode` behind it is
  // reported.
  EXPECT_EQ(rejection_text(harness.call("squad_needs", R"({"uid":"c1","mode":"cheap"})")),
            "invalid args `mode` for command `squad_needs`: unknown variant `cheap`, expected one "
            "of `affordable`, `wouldJoin`, `any`");
  // The same bad `mode`, but now `formation` at position 1 fails before `mode` at position 2 is
  // looked at.
  EXPECT_EQ(
      rejection_text(harness.call("squad_needs", R"({"uid":"c1","formation":4,"mode":"cheap"})")),
      "invalid args `formation` for command `squad_needs`: invalid type: integer `4`, expected a "
      "string");
  // `query` is valid here, so decoding gets as far as `generation`, where a negative number is
  // called an invalid value and not an invalid type.
  EXPECT_EQ(rejection_text(harness.call("query_players",
                                        R"({"query":{"offset":0,"limit":5},"generation":-1})")),
            "invalid args `generation` for command `query_players`: invalid value: integer `-1`, "
            "expected an unsigned 64-bit integer");
  // Null stands for a missing value only where the argument is optional; a required record refuses
  // it.
  EXPECT_EQ(rejection_text(harness.call("query_players", R"({"query":null,"generation":1})")),
            "invalid args `query` for command `query_players`: invalid type: null, expected "
            "struct PlayerQuery");
  EXPECT_EQ(harness.fakes().count(), 0u);
}

// With no arguments in the table entry the payload is not parsed, so even text that is not JSON
// must not fail the call.
TEST(Dispatcher, CommandsWithoutArgumentsReadNothing) {
  CommandHarness harness;
  for (std::string_view payload : {"{}", R"({"x":1,"overview":[]})", "[]", "null", "7", "not json"})
    for (std::string_view name : {"overview", "nations", "close_save", "fm_currency"})
      EXPECT_TRUE(harness.call(name, payload).ok()) << name << " with " << payload;
  // The same kind of payload that get_player refuses, as there is no key to look for here.
  EXPECT_TRUE(harness.call_payload("overview", Payload::raw_bytes({1})).ok());
}

// Such payloads are reported as a missing key and not as a wrong payload type. In the last one
// "uid" is an element of an array, not a key.
TEST(Dispatcher, AnArrayOrNullPayloadHasNoKeys) {
  CommandHarness harness;
  for (std::string_view payload : {"[]", "null", R"(["uid"])"})
    EXPECT_EQ(rejection_text(harness.call("get_player", payload)),
              "invalid args `uid` for command `get_player`: command get_player missing required "
              "key uid");
}

// Leaves AppState and PendingUpdate unregistered, so look_up has to refuse the commands that take
// them.
TEST(Dispatcher, StateIsLookedUpBeforeTheKeys) {
  CommandHarness::Options options;
  options.register_state = false;
  options.register_pending = false;
  CommandHarness harness(options);
  std::string overview = rejection_text(harness.call("overview"));
  EXPECT_NE(overview.find("`state`"), std::string::npos) << overview;
  EXPECT_NE(overview.find("overview"), std::string::npos) << overview;
  // This payload also lacks `uid`. That the text names `state` shows that the look-up comes before
  // decoding.
  std::string player = rejection_text(harness.call("get_player", "{}"));
  EXPECT_NE(player.find("`state`"), std::string::npos) << player;
  EXPECT_NE(player.find("get_player"), std::string::npos) << player;
  // Takes PendingUpdate and no AppState, so the refusal names the other parameter.
  std::string download = rejection_text(harness.call("download_update"));
  EXPECT_NE(download.find("`pending`"), std::string::npos) << download;
  EXPECT_NE(download.find("download_update"), std::string::npos) << download;
  // A command that takes nothing still runs.
  EXPECT_TRUE(harness.call("open_update", R"({"url":"https://example.org"})").ok());
  // The one body counted is that of open_update; the three refused calls reached none.
  EXPECT_EQ(harness.fakes().count(), 1u);
}

// Two calls of one command run side by side, and the later one finishes first. If replies were
// kept in the order of the requests, waiting for the second would hang here.
TEST(Dispatcher, RepliesComeInCompletionOrderEachWithItsGeneration) {
  CommandHarness harness;
  std::latch release_seven(1);
  std::latch release_eight(1);
  // Each body blocks on the latch of its own generation, so the test decides which one ends first.
  // Both have to be running together, which takes two worker threads.
  harness.fakes().handle(Command::query_players, [&](const fakes::FakeCall& call) -> CommandResult {
    uint64_t generation = std::get<uint64_t>(call.args[1]);
    (generation == 7 ? release_seven : release_eight).wait();
    return Json{{"snapshotId", "s"}, {"generation", generation}};
  });
  auto seven = harness.start("query_players", R"({"query":{"offset":0,"limit":5},"generation":7})");
  auto eight = harness.start("query_players", R"({"query":{"offset":0,"limit":5},"generation":8})");
  // Without this wait, call eight could finish before call seven had even started, and the order
  // would prove nothing.
  harness.fakes().wait_for_calls(2);
  release_eight.count_down();
  // Call seven is still held by its latch at this point, so this reply cannot have waited for it.
  EXPECT_EQ(eight.wait().reply, R"({"snapshotId":"s","generation":8})");
  release_seven.count_down();
  EXPECT_EQ(seven.wait().reply, R"({"snapshotId":"s","generation":7})");
}

// Records the thread of the sink as well as that of the body, since either could have moved to a
// worker.
TEST(Dispatcher, CataloguesAreAnsweredOnTheCallingThread) {
  CommandHarness harness;
  Json stats = Json::array({Json{{"key", "goals"}, {"label", "Goals"}}});
  Json roles = Json::array({Json{{"id", "gk"}, {"custom", false}}});
  harness.fakes().reply(Command::stat_catalogue, stats);
  harness.fakes().reply(Command::role_catalogue, roles);

  for (auto [name, expected] : {std::pair{"stat_catalogue", &stats}, {"role_catalogue", &roles}}) {
    std::optional<std::string> reply;
    std::thread::id answered_on;
    // The sink captures locals by reference, which works because dispatch answers before it
    // returns and so within their lifetime.
    Call call{name, Payload::text("{}"), Resolver([&](Answer answer) {
                answered_on = std::this_thread::get_id();
                // std::get throws if the call was rejected, so a rejection cannot pass for a
                // reply.
                reply = std::get<Reply>(answer).json;
              })};
    ASSERT_TRUE(harness.dispatcher().dispatch(std::move(call)));
    // Answered before dispatch returned, on this thread.
    ASSERT_TRUE(reply.has_value()) << name;
    EXPECT_EQ(*reply, write_json(*expected));
    EXPECT_EQ(answered_on, std::this_thread::get_id());
  }
  auto calls = harness.fakes().calls();
  ASSERT_EQ(calls.size(), 2u);
  // The fakes note the thread each body ran on; it must be this one, not a worker that passed its
  // result back.
  for (const auto& call : calls) EXPECT_EQ(call.thread, std::this_thread::get_id());
}

// Errors returned by a body become objects with `code` and `message`, unlike the plain texts for
// refused arguments. One error is made by hand, the other comes from SQLite.
TEST(Dispatcher, BodyErrorsAreErrorObjects) {
  CommandHarness harness;
  harness.fakes().fail(Command::select_snapshot,
                       AppError::coded(codes::NOT_FOUND, "Unknown snapshot"));
  CommandOutcome unknown = harness.call("select_snapshot", R"({"id":"nope"})");
  ASSERT_EQ(unknown.kind, Kind::error) << unknown;
  // Compared as text, so the order of the two keys is checked too.
  EXPECT_EQ(write_json(unknown.error), R"({"code":"NOT_FOUND","message":"Unknown snapshot"})");

  harness.fakes().handle(Command::nations, [](const fakes::FakeCall&) -> CommandResult {
    qv::sqlite::Connection db(":memory:");
    // exec fails on the missing table and capture turns the exception into an error value, which
    // the body returns like any other.
    Result<void> failed = capture([&] { db.exec("SELECT * FROM no_such_table"); });
    // If the statement did succeed, the call would end in a reply and the check of the outcome's
    // kind would fail.
    if (failed) return Json(nullptr);
    return std::move(failed).error();
  });
  CommandOutcome database = harness.call("nations");
  ASSERT_EQ(database.kind, Kind::error) << database;
  EXPECT_EQ(database.error["code"], "DATABASE");
  // rfind with position 0 looks at the start alone, so this asks whether the message begins with
  // the prefix. The rest is SQLite's own wording and is left open.
  EXPECT_EQ(database.error["message"].get<std::string>().rfind("database error: ", 0), 0u)
      << database;
}

// The last value of a repeated key decides, for plain arguments as for the bytes argument.
TEST(Dispatcher, ARepeatedKeyKeepsItsLastValue) {
  CommandHarness harness;
  EXPECT_TRUE(harness.call("select_snapshot", R"({"id":"a","id":"b"})").ok());
  // The string in the middle would be an error by itself, but the array [3] after it replaces it,
  // so the call succeeds with the single byte 3.
  EXPECT_TRUE(harness.call("save_image", R"({"name":"x","png":[1,2],"png":"no","png":[3]})").ok());
  // Here the repeated key stands on both sides of the bytes, so reading them must not disturb the
  // keys around them.
  EXPECT_TRUE(harness.call("save_image", R"({"name":"x","png":[1,2],"name":"y"})").ok());
  auto calls = harness.fakes().calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(std::get<std::string>(calls[0].args[0]), "b");
  EXPECT_EQ(std::get<Bytes>(calls[1].args[1]), (Bytes{3}));
  EXPECT_EQ(std::get<std::string>(calls[2].args[0]), "y");
  // The reverse case: a good array followed by a string leaves the string, and the call is
  // refused.
  EXPECT_EQ(rejection_text(harness.call("copy_image", R"({"png":[1],"png":"no"})")),
            "invalid args `png` for command `copy_image`: invalid type: string \"no\", expected a "
            "sequence of bytes");
  // A key of a map inside a bytes argument is no argument.
  EXPECT_EQ(rejection_text(harness.call("save_image", R"({"png":[{"name":"x"}]})")),
            "invalid args `name` for command `save_image`: command save_image missing required "
            "key name");
}

// A large image as a JSON array, then the refusals for elements that are no bytes.
TEST(Dispatcher, BytesAreReadIntoABuffer) {
  CommandHarness harness;
  constexpr size_t count = 20'000'000;
  std::string text = R"({"name":"card","png":[)";
  // Each element takes two characters, a digit and a comma, so this reserves about 40 million at
  // once instead of growing the string in steps.
  text.reserve(text.size() + count * 2 + 8);
  for (size_t i = 0; i < count; ++i) {
    text += static_cast<char>('0' + i % 10);
    text += ',';
  }
  // The loop leaves a comma at the end, which becomes the closing bracket.
  text.back() = ']';
  text += '}';
  // Returns the length and the last byte in place of the data. The last index is 19,999,999, whose
  // remainder by 10 is 9.
  harness.fakes().handle(Command::save_image, [](const fakes::FakeCall& call) -> CommandResult {
    const Bytes& png = std::get<Bytes>(call.args[1]);
    return Json{{"length", png.size()}, {"last", png.back()}};
  });
  CommandOutcome outcome = harness.call("save_image", text);
  EXPECT_EQ(outcome.reply, R"({"length":20000000,"last":9})") << outcome;

  const std::string prefix = "invalid args `png` for command `copy_image`: ";
  struct Case {
    std::string_view png;
    std::string_view inner;
  };
  // One row per way to fail: above and below the range, a fraction, a nested array, a boolean, and
  // a map where the array should be. The number quoted is the first bad element, as in [1,256].
  const Case cases[] = {
      {"[1,256]", "invalid value: integer `256`, expected a byte from 0 to 255"},
      {"[-1]", "invalid value: integer `-1`, expected a byte from 0 to 255"},
      {"[1.5]", "invalid type: floating point `1.5`, expected a byte from 0 to 255"},
      {"[1,[2]]", "invalid type: sequence, expected a byte from 0 to 255"},
      {"[true]", "invalid type: boolean `true`, expected a byte from 0 to 255"},
      {"{}", "invalid type: map, expected a sequence of bytes"},
  };
  for (const Case& c : cases) {
    // Doubled braces stand for single ones in a format string, so the first row becomes
    // {"png":[1,256]}.
    std::string payload = fmt::format(R"({{"png":{}}})", c.png);
    EXPECT_EQ(rejection_text(harness.call("copy_image", payload)), prefix + std::string(c.inner));
    // A value already parsed is read by the same rules.
    EXPECT_EQ(
        rejection_text(harness.call_payload("copy_image", Payload::value(Json::parse(payload)))),
        prefix + std::string(c.inner));
  }
  // An empty array is a valid, empty buffer and not a missing argument.
  EXPECT_TRUE(harness.call("copy_image", R"({"png":[]})").ok());
  EXPECT_TRUE(
      harness.call_payload("copy_image", Payload::value(Json::parse(R"({"png":[0,255]})"))).ok());
  auto copies = harness.fakes().calls_of(Command::copy_image);
  ASSERT_EQ(copies.size(), 2u);
  // Both ends of the range are accepted. Index 1 is the parsed payload, as index 0 is the empty
  // array sent before it.
  EXPECT_EQ(std::get<Bytes>(copies[1].args[0]), (Bytes{0, 255}));
}

// `levels` arrays one inside the other.
std::string nested(size_t levels) {
  // nested(3) gives "[[[]]]".
  return std::string(levels, '[') + std::string(levels, ']');
}

// Hostile payloads end in the argument error, never in a crash: a number
// past the range of a double, and nesting past the limit (which copying the
// value would overflow the stack on), in text and in a parsed value.
TEST(Dispatcher, OutOfRangeNumbersAndDeepNestingAreArgumentErrors) {
  CommandHarness harness;
  // Both are valid JSON numbers but lie outside what a double can hold. The parser's own message
  // must come back under the argument's prefix.
  for (std::string_view number : {"1e400", "-1e400"}) {
    std::string text =
        rejection_text(harness.call("get_player", fmt::format(R"({{"uid": {}}})", number)));
    EXPECT_EQ(text, fmt::format("invalid args `uid` for command `get_player`: "
                                "[json.exception.out_of_range.406] number overflow parsing '{}'",
                                number));
  }

  const std::string too_deep =
      fmt::format("the arguments nest deeper than {} levels", MAX_ARG_DEPTH);
  // The outer object is the first level.
  const std::string deepest = nested(MAX_ARG_DEPTH - 1);
  // The object counts as one level and the arrays add MAX_ARG_DEPTH - 1, so this payload sits
  // exactly on the limit and must pass.
  EXPECT_TRUE(harness.call("save_search", R"({"name":"n","query":)" + deepest + "}").ok());
  struct Case {
    std::string_view command;
    std::string payload;
    std::string_view key;  // the argument the refusal names
  };
  // The first row is one level over the limit, the others far beyond it. They also fix which
  // argument is blamed: the one whose value was being read, or the first in the table if there is
  // none.
  const Case cases[] = {
      {"save_search", R"({"name":"n","query":)" + nested(MAX_ARG_DEPTH) + "}", "query"},
      {"save_search", R"({"name":"n","query":)" + nested(100'000) + "}", "query"},
      {"save_search", R"({"query":{"a":)" + nested(100'000) + "}}", "query"},
      // Under a key no argument has, and with no key: the first argument.
      {"save_search", R"({"x":)" + nested(100'000) + "}", "name"},
      {"save_search", nested(100'000), "name"},
      {"copy_image", R"({"png":)" + nested(100'000) + "}", "png"},
      {"query_players", R"({"query":{"filters":)" + nested(100'000) + "}}", "query"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its first 40 characters, as some payloads are 200,000 characters
    // long.
    SCOPED_TRACE(c.payload.substr(0, 40));
    const std::string expected =
        fmt::format("invalid args `{}` for command `{}`: {}", c.key, c.command, too_deep);
    EXPECT_EQ(rejection_text(harness.call(c.command, c.payload)), expected);
  }

  // A value already parsed is held to the same limit, found without recursion.
  Json deep = Json::array();
  // Wraps the value in one more array per round and moves it each time, because a copy would
  // recurse through all levels.
  for (size_t i = 0; i < 100'000; ++i) deep = Json::array({std::move(deep)});
  EXPECT_EQ(rejection_text(harness.call_payload(
                "save_search", Payload::value(Json{{"name", "n"}, {"query", std::move(deep)}}))),
            "invalid args `query` for command `save_search`: " + too_deep);
  // Starts as one array and gains MAX_ARG_DEPTH - 2 more, as the loop counts from 2. With the
  // object around it that makes exactly MAX_ARG_DEPTH levels.
  Json limit = Json::array();
  for (size_t i = 2; i < MAX_ARG_DEPTH; ++i) limit = Json::array({std::move(limit)});
  EXPECT_TRUE(
      harness.call_payload("save_search", Payload::value(Json{{"name", "n"}, {"query", limit}}))
          .ok());
  // The two accepted calls are the ones on the limit, one sent as text and one already parsed.
  EXPECT_EQ(harness.fakes().calls_of(Command::save_search).size(), 2u);
}

// A refusal names a long value by its first characters only; the command
// name of an unknown command and the text a parse error last read too.
TEST(Dispatcher, RefusalsShowLongValuesCutShort) {
  CommandHarness harness;
  // 1 << 20 is 1,048,576 characters, far more than a refusal should carry back.
  const std::string big(1 << 20, 'x');
  const std::string shown = std::string(records::ECHO_CHARACTERS, 'x') + "\u2026";
  EXPECT_EQ(rejection_text(harness.call("set_auto_reload", R"({"enabled":")" + big + "\"}")),
            "invalid args `enabled` for command `set_auto_reload`: invalid type: string \"" +
                shown + "\", expected a boolean");
  EXPECT_EQ(rejection_text(harness.call("player_stats", R"({"uid":"1","pool":")" + big + "\"}")),
            "invalid args `pool` for command `player_stats`: unknown variant `" + shown +
                "`, expected one of `league`, `topLeagues`, `squad`");
  // Sent as the command name, so this checks the cut in command_not_found_text rather than in
  // argument decoding.
  EXPECT_EQ(rejection_text(harness.call(big)), "Command " + shown + " not found");
  // A control character ends the string unread: the parser's text names the
  // string read so far.
  const std::string broken =
      rejection_text(harness.call("get_player", R"({"uid":")" + big + "\x01\"}"));
  EXPECT_EQ(broken.rfind("invalid args `uid` for command `get_player`: "
                         "[json.exception.parse_error.101] parse error",
                         0),
            0u)
      << broken.substr(0, 300);
  // The opening quote belongs to what the parser read and uses up one of the characters shown, so
  // one x fewer remains before the ellipsis.
  EXPECT_NE(
      broken.find("last read: '\"" + std::string(records::ECHO_CHARACTERS - 1, 'x') + "\u2026'"),
      std::string::npos)
      << broken.substr(0, 300);
  // Bounds the whole message, so the long value cannot slip in at some other place in the parser's
  // text.
  EXPECT_LT(broken.size(), 600u);
  EXPECT_EQ(harness.fakes().count(), 0u);
}

// The byte ff is invalid alone and gives one replacement character. The bytes e2 82 begin a
// three-byte sequence that is cut off, and together they give one as well, not two.
TEST(Dispatcher, InvalidUtf8IsRepliedWithReplacementCharacters) {
  CommandHarness harness;
  harness.fakes().reply(Command::nations, Json::array({Json{{"name", std::string("Ca\xff"
                                                                                 "n\xe2\x82")}}}));
  EXPECT_EQ(harness.call("nations").reply, "[{\"name\":\"Ca\xef\xbf\xbdn\xef\xbf\xbd\"}]");
}

TEST(Dispatcher, ABodyThatThrowsIsRejectedAndTheNextCallRuns) {
  CommandHarness harness;
  harness.fakes().handle(Command::nations, [](const fakes::FakeCall&) -> CommandResult {
    // Thrown and not returned as an error, so it takes the path through guarded: a line on
    // standard error and a plain text for the page.
    throw std::runtime_error("boom");
  });
  ::testing::internal::CaptureStderr();
  std::string text = rejection_text(harness.call("nations"));
  // guarded prints before it rejects, so the line has been written by the time the call above has
  // its answer.
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("nations"), std::string::npos) << text;
  EXPECT_NE(err.find("quorvane command nations: boom\n"), std::string::npos) << err;
  // Replaces the throwing handler; the same dispatcher must still serve the same command.
  harness.fakes().reply(Command::nations, Json::array());
  EXPECT_EQ(harness.call("nations").reply, "[]");
}

TEST(Dispatcher, StandInsRejectNamingTheCommand) {
  // The app and the runtime are declared ahead of the dispatcher and so are destroyed after it, as
  // its constructor requires.
  fakes::FakeAppHandle app;
  TaskRuntime runtime(2);
  Dispatcher dispatcher(app, standin_services(), runtime);
  // handle returns before the task has answered, so the promise carries the answer from the worker
  // to this thread.
  std::promise<Answer> answered;
  dispatcher.handle(Call{"get_staff", Payload::text(R"({"uid":"9"})"),
                         Resolver([&](Answer answer) { answered.set_value(std::move(answer)); })});
  Answer answer = answered.get_future().get();
  const Json& value = std::get<Rejection>(answer).value;
  // A plain string and not an error object, since the refusal does not come from a body's returned
  // error.
  ASSERT_TRUE(value.is_string()) << value;
  EXPECT_NE(value.get<std::string>().find("get_staff"), std::string::npos) << value;
}

TEST(Resolver, AnswersOnceAndADroppedCallIsRejected) {
  std::vector<Answer> answers;
  {
    Resolver resolver([&](Answer answer) { answers.push_back(std::move(answer)); });
    resolver.set_command("nations");
    resolver.resolve("[]");
    // The second answer must throw before it reaches the sink, whichever of the two methods is
    // used.
    EXPECT_THROW(resolver.resolve("[]"), std::logic_error);
    EXPECT_THROW(resolver.reject(Json("x")), std::logic_error);
  }
  // Still one answer after the scope has closed: destroying an answered resolver adds no
  // rejection.
  ASSERT_EQ(answers.size(), 1u);
  {
    Resolver resolver([&](Answer answer) { answers.push_back(std::move(answer)); });
    resolver.set_command("get_player");
    // Two resolvers are destroyed here, but the moved-from one has no state, so a single rejection
    // is added and the total is 2, not 3.
    Resolver moved = std::move(resolver);
  }
  ASSERT_EQ(answers.size(), 2u);
  const Json& dropped = std::get<Rejection>(answers[1]).value;
  ASSERT_TRUE(dropped.is_string());
  EXPECT_NE(dropped.get<std::string>().find("get_player"), std::string::npos) << dropped;
}

// Checks the harness itself: a fake body can read a real SQLite snapshot through the AppState it
// is given.
TEST(CommandHarness, ReadsTheActiveSnapshotThroughTheState) {
  CommandHarness harness;
  Json catalogue = Json::array({Json{{"key", "goals"}, {"lowerIsBetter", false}}});
  harness.fakes().reply(Command::stat_catalogue, catalogue);
  EXPECT_EQ(harness.call("stat_catalogue").reply, write_json(catalogue));

  auto count_players = [](const fakes::FakeCall& call) -> CommandResult {
    // The function passed in runs only when a snapshot is active. Otherwise with_active gives back
    // an error, which the body returns unchanged.
    return call.state->with_active([](ActiveSnapshot& active) -> Result<Json> {
      qv::sqlite::Statement count = active.connection.prepare("SELECT COUNT(*) FROM players");
      // The row has to be fetched before its column can be read; COUNT yields one row even for an
      // empty table.
      count.step();
      return Json{{"players", count.column_int(0)}};
    });
  };
  harness.fakes().handle(Command::nations, count_players);
  // No snapshot has been added yet, so this is the error path.
  CommandOutcome none = harness.call("nations");
  ASSERT_EQ(none.kind, Kind::error) << none;
  EXPECT_EQ(write_json(none.error),
            R"({"code":"NO_SNAPSHOT","message":"Load a saved game to begin"})");

  std::filesystem::path file = harness.data_folder() / "made.sqlite";
  {
    // The inner scope closes this connection before the harness takes the file, so the rows are
    // written and no handle of the test's own stays open.
    qv::sqlite::Connection db(file.string());
    db.exec("CREATE TABLE players (uid TEXT); INSERT INTO players VALUES ('1'), ('2');");
  }
  harness.add_snapshot(file);
  // The same handler as before now finds the two inserted rows, so the change comes from the
  // snapshot alone.
  EXPECT_EQ(harness.call("nations").reply, R"({"players":2})");
}

}  // namespace
}  // namespace qv::host
