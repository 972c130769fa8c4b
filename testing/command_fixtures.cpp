/*
 * Brings command descriptions from JSON and from the host's own table into one FixtureCommand
 * form, so that the two can be compared field by field and their differences reported as text. The
 * JSON comes either from a folder, read at each call, or from text held in the code, and both
 * routes parse their rows with parse_fixture_row. On the host side fixture_row builds the same
 * form from a CommandSpec, and compare_tables sets the two against each other. Examples take a
 * separate path: fixture_error turns an example's error into an AppError, and key_differences
 * checks the shape of a reply against the example's.
 */
#include "testing/command_fixtures.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "host/core/error_codes.hpp"

namespace qv::testing {

using namespace qv::host;

namespace {

// Throws with the file's path when it can't be opened; malformed JSON surfaces as the parser's own
// exception. Callers therefore never receive an empty value in place of a failed read.
Json read_json_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// Two items give "[AppState, app]" and an empty list gives "[]", so an empty side still shows in a
// difference message.
std::string join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// Holds only the path. The constructor doesn't touch the disk, so a wrong folder shows up at the
// first table() call, and a file edited between calls is read anew.
class FolderFixtures : public CommandFixtures {
 public:
  explicit FolderFixtures(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::vector<FixtureCommand> table() const override {
    std::vector<FixtureCommand> rows;
    // The parsed document is kept in a variable because at() returns a reference into it, which
    // has to stay valid for the whole loop. A missing "commands" key throws.
    Json file = read_json_file(folder_ / "commands.json");
    for (const Json& row : file.at("commands")) rows.push_back(parse_fixture_row(row));
    return rows;
  }

  // A command without an example file is a normal case and gives nullopt, while a file that exists
  // but can't be read or parsed throws.
  std::optional<FixtureExample> example(std::string_view command) const override {
    // The command's name is the file's name: player_stats is looked up as
    // examples/player_stats.json.
    std::filesystem::path file = folder_ / "examples" / (std::string(command) + ".json");
    if (!std::filesystem::exists(file)) return std::nullopt;
    Json example = read_json_file(file);
    FixtureExample out;
    // Absent arguments become an empty object and an absent reply becomes null, so a caller can't
    // tell a reply left out from one written as null.
    out.args = example.value("args", Json::object());
    out.reply = example.value("reply", Json());
    if (example.contains("errors"))
      for (const Json& error : example["errors"]) out.errors.push_back(error);
    return out;
  }

 private:
  std::filesystem::path folder_;
};

// Rows written out as the fixtures' JSON, so the fake goes through the same
// parsing as the folder.
constexpr std::string_view FAKE_TABLE = R"([
  {"name": "select_snapshot", "state": ["AppState"], "inline": false,
   "args": [{"key": "id", "type": "text", "optional": false}]},
  {"name": "player_stats", "state": ["AppState"], "inline": false,
   "args": [{"key": "uid", "type": "text", "optional": false},
            {"key": "pool", "type": "token", "optional": false,
             "tokens": ["league", "topLeagues", "squad"]},
            {"key": "keys", "type": "text_list", "optional": true},
            {"key": "season", "type": "token", "optional": true, "tokens": ["this", "last"]}]},
  {"name": "stat_catalogue", "state": [], "inline": true, "args": []},
  {"name": "query_players", "state": ["AppState"], "inline": false,
   "args": [{"key": "query", "type": "record", "optional": false, "record": "PlayerQuery",
             "keys": ["filters", "sort", "offset", "limit", "attributes", "stats"]},
            {"key": "generation", "type": "uint", "optional": false}]},
  {"name": "set_auto_reload", "state": ["AppState"], "inline": false,
   "args": [{"key": "enabled", "type": "bool", "optional": false}]},
  {"name": "set_role_weights", "state": ["AppState"], "inline": false,
   "args": [{"key": "kind", "type": "token", "optional": false, "tokens": ["player", "staff"]},
            {"key": "roleId", "type": "text", "optional": false},
            {"key": "weights", "type": "pairs", "optional": true}]},
  {"name": "set_shortlist_member", "state": ["AppState"], "inline": false,
   "args": [{"key": "listId", "type": "text", "optional": false},
            {"key": "uid", "type": "text", "optional": false},
            {"key": "member", "type": "bool", "optional": false},
            {"key": "priority", "type": "int", "optional": true}]},
  {"name": "save_search", "state": ["AppState"], "inline": false,
   "args": [{"key": "name", "type": "text", "optional": false},
            {"key": "query", "type": "any", "optional": false}]},
  {"name": "copy_image", "state": ["app"], "inline": false,
   "args": [{"key": "png", "type": "bytes", "optional": false}]},
  {"name": "similar_stats", "state": ["AppState"], "inline": false,
   "args": [{"key": "uid", "type": "text", "optional": false},
            {"key": "keys", "type": "text_list", "optional": true},
            {"key": "profile", "type": "record", "optional": true, "record": "ProfileQuery",
             "keys": ["limit", "maxAge", "excludeSameClub", "level"]}]}
])";

// Keyed by command name, with one entry for each row of FAKE_TABLE; a command added there needs
// its example here too. Each entry must have "args" and "reply", which are read without defaults,
// while "errors" may be left out. The arguments include nulls for optional keys, a negative
// priority and a fractional weight.
constexpr std::string_view FAKE_EXAMPLES = R"({
  "select_snapshot": {"args": {"id": "5f0c"}, "reply": null,
                      "errors": [{"code": "NOT_FOUND", "message": "Unknown snapshot"}]},
  "player_stats": {"args": {"uid": "7", "pool": "topLeagues", "keys": ["goals", "xa"],
                            "season": null},
                   "reply": {"pool": "topLeagues", "minutes": 1210, "stats": []}},
  "stat_catalogue": {"args": {}, "reply": [{"key": "goals", "label": "Goals", "group": "shooting",
                                            "groupLabel": "Shooting", "lowerIsBetter": false}]},
  "query_players": {"args": {"query": {"filters": {}, "offset": 0, "limit": 50},
                             "generation": 12},
                    "reply": {"snapshotId": "s1", "generation": 12,
                              "page": {"rows": [], "total": 0, "offset": 0}}},
  "set_auto_reload": {"args": {"enabled": true}, "reply": null},
  "set_role_weights": {"args": {"kind": "staff", "roleId": "coach",
                                "weights": [["tactical", 5], ["motivating", 2.5]]},
                       "reply": null},
  "set_shortlist_member": {"args": {"listId": "l1", "uid": "7", "member": true, "priority": -2},
                           "reply": 3},
  "save_search": {"args": {"name": "Quick", "query": {"filters": {"ageMax": 21}, "sort": null}},
                  "reply": "a9d1"},
  "copy_image": {"args": {"png": [137, 80, 78, 71, 0, 255]}, "reply": null,
                 "errors": [{"code": "CLIPBOARD", "message": "The image couldn't be copied"}]},
  "similar_stats": {"args": {"uid": "7", "keys": null,
                             "profile": {"limit": 10, "maxAge": null, "excludeSameClub": false,
                                         "level": "close"}},
                    "reply": [{"uid": "8", "name": "Tomás Reyes", "matching": 91}]}
})";

// Works without any folder. Both methods parse the built-in text again at each call, so callers
// can't affect one another through it.
class FakeFixtures : public CommandFixtures {
 public:
  std::vector<FixtureCommand> table() const override {
    std::vector<FixtureCommand> rows;
    Json table = Json::parse(FAKE_TABLE);
    for (const Json& row : table) rows.push_back(parse_fixture_row(row));
    return rows;
  }
  std::optional<FixtureExample> example(std::string_view command) const override {
    Json examples = Json::parse(FAKE_EXAMPLES);
    auto it = examples.find(std::string(command));
    // An unknown name gives the same answer as a folder that has no file for the command.
    if (it == examples.end()) return std::nullopt;
    FixtureExample out;
    out.args = (*it)["args"];
    out.reply = (*it)["reply"];
    if (it->contains("errors"))
      for (const Json& error : (*it)["errors"]) out.errors.push_back(error);
    return out;
  }
};

// Anything that isn't an array, null included, reads as an empty list. An array item that isn't a
// string throws.
std::vector<std::string> strings_of(const Json& list) {
  std::vector<std::string> out;
  if (list.is_array())
    for (const Json& item : list) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace

// Nothing is read yet; the caller owns the returned object, which keeps its own copy of the path.
std::unique_ptr<CommandFixtures> ipc_folder_fixtures(std::filesystem::path folder) {
  return std::make_unique<FolderFixtures>(std::move(folder));
}

std::unique_ptr<CommandFixtures> fake_fixtures() {
  return std::make_unique<FakeFixtures>();
}

// A row must have a name, and each argument a key and a type, or at() throws. The rest falls back
// to defaults: a row with only a name has no state, is not inline and takes no arguments.
FixtureCommand parse_fixture_row(const Json& row) {
  FixtureCommand out;
  out.name = row.at("name").get<std::string>();
  out.state = strings_of(row.value("state", Json::array()));
  out.answered_inline = row.value("inline", false);
  // Arguments keep their order from the JSON, because compare_tables also compares their places.
  for (const Json& arg : row.value("args", Json::array())) {
    FixtureArg a;
    a.key = arg.at("key").get<std::string>();
    a.type = arg.at("type").get<std::string>();
    a.optional = arg.value("optional", false);
    a.tokens = strings_of(arg.value("tokens", Json::array()));
    // Stays empty, as keys does, for an argument that names no record; fixture_row leaves both
    // empty in the same case, so such arguments compare equal.
    a.record = arg.value("record", "");
    a.keys = strings_of(arg.value("keys", Json::array()));
    out.args.push_back(std::move(a));
  }
  return out;
}

// The counterpart of parse_fixture_row for the host's table. State kinds, argument types and
// records are turned into their fixture names here, so the comparison works on plain text.
FixtureCommand fixture_row(const CommandSpec& spec) {
  FixtureCommand out;
  out.name = std::string(spec.name);
  for (StateKind kind : spec.state) out.state.emplace_back(state_fixture_name(kind));
  out.answered_inline = spec.answered_inline;
  for (const ArgSpec& arg : spec.args) {
    FixtureArg a;
    a.key = std::string(arg.key);
    a.type = std::string(arg_type_name(arg.type));
    a.optional = arg.optional;
    for (std::string_view token : arg.tokens) a.tokens.emplace_back(token);
    // The record's name and keys are asked for only when the type is record; for other types they
    // stay empty, as in a parsed row that doesn't give them.
    if (arg.type == ArgType::record) {
      a.record = std::string(record_name(arg.record));
      for (std::string_view key : record_keys(arg.record)) a.keys.emplace_back(key);
    }
    out.args.push_back(std::move(a));
  }
  return out;
}

// An empty result means that no differences were found. With whole false, the fixtures may cover
// just some of the host's commands, and those absent are passed over; a fixture row that the host
// doesn't know is reported either way.
std::vector<std::string> compare_tables(std::span<const CommandSpec> host,
                                        const std::vector<FixtureCommand>& fixtures, bool whole) {
  std::vector<std::string> differences;
  // Points into the caller's vector, so nothing is copied. If a name occurs twice in the fixtures,
  // the later row wins.
  std::map<std::string, const FixtureCommand*> by_name;
  for (const FixtureCommand& row : fixtures) by_name[row.name] = &row;

  for (const CommandSpec& spec : host) {
    auto found = by_name.find(std::string(spec.name));
    if (found == by_name.end()) {
      if (whole) differences.push_back(fmt::format("{}: missing from the fixtures", spec.name));
      continue;
    }
    // Refers to the row in the fixtures vector, not to the map's entry, so it remains valid after
    // the erase below.
    const FixtureCommand& theirs = *found->second;
    FixtureCommand ours = fixture_row(spec);
    // Matched rows leave the map, so whatever remains after the loop has no command in the host.
    by_name.erase(found);
    // Lists are compared in order: the same states in another sequence count as a difference.
    if (ours.state != theirs.state)
      differences.push_back(fmt::format("{}: state {} in the host, {} in the fixtures", ours.name,
                                        join(ours.state), join(theirs.state)));
    if (ours.answered_inline != theirs.answered_inline)
      differences.push_back(fmt::format("{}: inline {} in the host, {} in the fixtures", ours.name,
                                        ours.answered_inline, theirs.answered_inline));
    for (const FixtureArg& arg : ours.args) {
      // Looks the argument up by key and not by place, so one that has moved is reported as moved
      // and its other fields are still compared.
      auto other = std::find_if(theirs.args.begin(), theirs.args.end(),
                                [&](const FixtureArg& a) { return a.key == arg.key; });
      if (other == theirs.args.end()) {
        differences.push_back(
            fmt::format("{}: key {} missing from the fixtures", ours.name, arg.key));
        continue;
      }
      // Compares the two positions. If the host has uid, pool and the fixtures have pool, uid,
      // then uid is at 0 against 1 and pool at 1 against 0, and both are reported. The loop
      // variable must stay a reference into ours.args, since its address gives the host's
      // position.
      if (other - theirs.args.begin() != &arg - ours.args.data())
        differences.push_back(fmt::format("{}: key {} in another place", ours.name, arg.key));
      if (arg.type != other->type)
        differences.push_back(fmt::format("{}: key {} is {} in the host, {} in the fixtures",
                                          ours.name, arg.key, arg.type, other->type));
      if (arg.tokens != other->tokens)
        differences.push_back(fmt::format("{}: key {} tokens {} in the host, {} in the fixtures",
                                          ours.name, arg.key, join(arg.tokens),
                                          join(other->tokens)));
      if (arg.optional != other->optional)
        differences.push_back(fmt::format("{}: key {} optional {} in the host, {} in the fixtures",
                                          ours.name, arg.key, arg.optional, other->optional));
      // Name and keys share one message, because a record can keep its name while its keys change.
      if (arg.record != other->record || arg.keys != other->keys)
        differences.push_back(
            fmt::format("{}: key {} record {} {} in the host, {} {} in the fixtures", ours.name,
                        arg.key, arg.record, join(arg.keys), other->record, join(other->keys)));
    }
    // The loop above starts from the host's keys and can't see one that only the fixtures have, so
    // this pass goes the other way.
    for (const FixtureArg& arg : theirs.args) {
      bool known = std::any_of(ours.args.begin(), ours.args.end(),
                               [&](const FixtureArg& a) { return a.key == arg.key; });
      if (!known)
        differences.push_back(fmt::format("{}: extra key {} in the fixtures", ours.name, arg.key));
    }
  }
  // These come out in name order, as the map is sorted.
  for (const auto& [name, row] : by_name)
    differences.push_back(fmt::format("{}: not a command of the host", name));
  return differences;
}

// Only codes in this list are accepted, so a code new to the host has to be added here before an
// example can use it.
AppError fixture_error(const Json& error) {
  static constexpr std::string_view known[] = {codes::NO_SNAPSHOT,
                                               codes::STALE_SNAPSHOT,
                                               codes::NOT_FOUND,
                                               codes::MISSING,
                                               codes::DIALOG,
                                               codes::INVALID_SETTING,
                                               codes::INVALID_INPUT,
                                               codes::INVALID_QUERY,
                                               codes::INVALID_LIST,
                                               codes::BUSY,
                                               codes::SOURCE_CHANGED,
                                               codes::CANCELLED,
                                               codes::RUNTIME_MISSING,
                                               codes::NOT_A_SAVE,
                                               codes::CORRUPT_SAVE,
                                               codes::UNSUPPORTED_BUILD,
                                               codes::READ_FAILED,
                                               codes::UPDATE_CHECK,
                                               codes::UPDATE_INSTALL,
                                               codes::UPDATE_BUSY,
                                               codes::NO_FM_FOLDER,
                                               codes::NO_CAREER,
                                               codes::CLIPBOARD,
                                               codes::IMAGE,
                                               codes::INSUFFICIENT_MODEL_DATA,
                                               codes::INSUFFICIENT_DATA,
                                               codes::NO_LEAGUE,
                                               codes::NO_CLUB,
                                               codes::STATS_NEED_RELOAD,
                                               codes::TOO_MANY,
                                               codes::NO_SITE,
                                               codes::DATABASE,
                                               codes::FILE,
                                               codes::DATA};
  std::string code = error.at("code").get<std::string>();
  // Passes on the listed constant and not the parsed string, whose storage ends with this
  // function. A code that matches none leads to the throw below, which names it.
  for (std::string_view constant : known)
    if (constant == code) return AppError::coded(constant, error.at("message").get<std::string>());
  throw std::runtime_error("not an error code of the host: " + code);
}

namespace {

// Walks the example and follows the reply along the same path, comparing keys but no plain values.
// With where as "reply", a reply of {"a": {"x": 1}} against an example of {"a": {"y": 2}} gives
// one entry: reply.a: ["x"] vs ["y"].
void collect_key_differences(const Json& reply, const Json& example, const std::string& where,
                             std::vector<std::string>& out) {
  if (example.is_object()) {
    if (!reply.is_object()) {
      // A null reply is accepted where the example has an object; any other non-object is
      // reported. Either way there are no keys to go through.
      if (!reply.is_null()) out.push_back(where + ": not an object");
      return;
    }
    std::vector<std::string> got, want;
    for (const auto& [key, value] : reply.items()) got.push_back(key);
    for (const auto& [key, value] : example.items()) want.push_back(key);
    // Missing and surplus keys both show up here, as the two full key lists are compared and
    // printed.
    if (got != want) out.push_back(where + ": " + Json(got).dump() + " vs " + Json(want).dump());
    // Goes on after a mismatch, so a difference at this level doesn't hide deeper ones. Keys that
    // the reply lacks are skipped, since indexing a const object with a missing key is undefined.
    for (const auto& [key, value] : example.items())
      if (reply.contains(key)) collect_key_differences(reply[key], value, where + "." + key, out);
  } else if (example.is_array() && reply.is_array()) {
    // Compares only the items that both arrays have: three reply rows against one example row
    // checks the first row alone, and an empty array on either side checks nothing.
    for (size_t i = 0; i < example.size() && i < reply.size(); ++i)
      collect_key_differences(reply[i], example[i], fmt::format("{}[{}]", where, i), out);
  }
}

}  // namespace

// The where text starts the path in each entry, so a caller can put the command's name there. The
// entries come in the order the example is walked, parents before their children.
std::vector<std::string> key_differences(const Json& reply, const Json& example,
                                         const std::string& where) {
  std::vector<std::string> out;
  collect_key_differences(reply, example, where, out);
  return out;
}

}  // namespace qv::testing
