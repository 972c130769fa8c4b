// What the command bodies of every serving area take and give: the reply (a
// JSON value, or a record that converts to one through its to_json writer, or
// an AppError), the argument kinds that are not plain JSON scalars, the token
// enumerations of the command table, and the handles a body may take.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/dialogs.hpp"
#include "host/core/error.hpp"

namespace qv::host {

class AppHandle;
class AppState;
class PendingUpdate;

using Json = nlohmann::ordered_json;

// A command body's outcome: its reply, written as compact JSON in record
// order, or the error the call is rejected with.
using CommandResult = Result<Json>;

// The bytes kind: a picture's bytes, sent by the page as a list of numbers.
using Bytes = std::vector<uint8_t>;
// The pairs kind: [text, number] elements in the order sent.
using Pairs = std::vector<std::pair<std::string, double>>;

// The native-dialog facility (host/core/dialogs.hpp) is registered in the
// managed state by the application builder; bodies take it as a handle.

// Thrown by a body that this build does not serve yet (the stand-ins): the
// dispatcher rejects the call with a plain text naming the command.
struct CommandUnavailable {
  std::string_view command;
};

// Token enumerations: values in the order of their names.
enum class StatsPool : uint8_t { league, topLeagues, squad };
enum class StatsSeason : uint8_t { this_season, last_season };
enum class NeedMode : uint8_t { affordable, wouldJoin, any };
enum class RoleKind : uint8_t { player, staff };

inline constexpr std::array<std::string_view, 3> STATS_POOL_NAMES = {"league", "topLeagues",
                                                                     "squad"};
inline constexpr std::array<std::string_view, 2> STATS_SEASON_NAMES = {"this", "last"};
inline constexpr std::array<std::string_view, 3> NEED_MODE_NAMES = {"affordable", "wouldJoin",
                                                                    "any"};
inline constexpr std::array<std::string_view, 2> ROLE_KIND_NAMES = {"player", "staff"};

inline std::span<const std::string_view> token_names(StatsPool) {
  return STATS_POOL_NAMES;
}
inline std::span<const std::string_view> token_names(StatsSeason) {
  return STATS_SEASON_NAMES;
}
inline std::span<const std::string_view> token_names(NeedMode) {
  return NEED_MODE_NAMES;
}
inline std::span<const std::string_view> token_names(RoleKind) {
  return ROLE_KIND_NAMES;
}

template <class E>
std::string_view token_name(E value) {
  return token_names(value)[static_cast<size_t>(value)];
}

}  // namespace qv::host
