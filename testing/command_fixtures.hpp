// The shared command fixtures as the host's tests read them: the rows of the
// command table copy (names, state and handles, argument keys, types, token
// values, optional flags) and, per command, an example argument object with
// its example reply and error objects. Two sources stand behind the one
// interface: the folder testing/ipc/ (commands.json and examples/), and a
// small fake of a handful of commands for the checks' own tests.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/command_table.hpp"
#include "host/core/error.hpp"

namespace qv::testing {

using qv::host::Json;

struct FixtureArg {
  std::string key;
  std::string type;  // the fixture type names of host::arg_type_name
  bool optional = false;
  std::vector<std::string> tokens;
  std::string record;             // a record's name, for type "record"
  std::vector<std::string> keys;  // a record's keys, for type "record"
};

struct FixtureCommand {
  std::string name;
  std::vector<std::string> state;  // "app", "AppState", "PendingUpdate", "dialog"
  bool answered_inline = false;
  std::vector<FixtureArg> args;
};

struct FixtureExample {
  Json args;
  Json reply;
  std::vector<Json> errors;  // {"code", "message"} objects
};

class CommandFixtures {
 public:
  virtual ~CommandFixtures() = default;
  virtual std::vector<FixtureCommand> table() const = 0;
  virtual std::optional<FixtureExample> example(std::string_view command) const = 0;
};

// testing/ipc/ of the source tree (or another folder of the same layout).
std::unique_ptr<CommandFixtures> ipc_folder_fixtures(std::filesystem::path folder);
// A handful of commands, one of each argument type, a record, optional
// arguments, tokens, the bytes kind, and an error object.
std::unique_ptr<CommandFixtures> fake_fixtures();

// The row of a host table entry in the fixtures' form.
FixtureCommand fixture_row(const qv::host::CommandSpec& spec);
FixtureCommand parse_fixture_row(const Json& row);

// Every difference between the host's table and the fixture rows, one line
// each naming the command: a command missing on either side (the host's
// commands missing from the fixtures only when `whole`), a different state
// list or inline flag, an extra or missing key, a different type, token list,
// record or optional flag.
std::vector<std::string> compare_tables(std::span<const qv::host::CommandSpec> host,
                                        const std::vector<FixtureCommand>& fixtures, bool whole);

// Differences in key order between a reply and an example reply, object by
// object and depth first (arrays element by element, as far as both go), one
// line each naming where; values and their types are the example's own
// business. Empty when the reply follows the example key for key.
std::vector<std::string> key_differences(const Json& reply, const Json& example,
                                         const std::string& where);

// An error object of the fixtures as the AppError a fake fails with (the
// code is one of the host's code constants).
qv::host::AppError fixture_error(const Json& error);

}  // namespace qv::testing
