// Advice on the contracts of one club's own players (at the club, or its
// and out on loan): those whose contract ends within eighteen months of the
// game date, or all of them. Each gets one of renew, one year only, the
// manager's call, a loan or let go, with its reason in one sentence, judged
// against the starter level of his position group in the club's light best
// eleven (injured players kept). It only reads the snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::squad {

// Contracts ending within this many months of the game date are listed.
inline constexpr uint32_t SOON_MONTHS = 18;

struct ContractAdvice {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age;
  std::optional<std::string> group;
  std::optional<int64_t> ca, pa, reachable_pa;
  bool growth_stopped = false;
  std::optional<std::string> contract_end;
  std::optional<int64_t> wage, value;
  double minutes_share = 0;
  bool first_team = false;
  std::string advice;
  std::string reason;
};

struct ContractsAdvice {
  std::optional<std::string> soon, season_end;
  std::vector<ContractAdvice> players;
};

void to_json(nlohmann::ordered_json& out, const ContractAdvice& advice);
void to_json(nlohmann::ordered_json& out, const ContractsAdvice& advice);

// What the ladder weighs for one player.
struct Judged {
  int64_t age = 0;  // 0 when unknown
  int64_t ca = 0;   // 0 when unknown
  std::optional<int64_t> ca24, peak_ca;
  std::optional<int64_t> level;  // of his own group
  std::string_view label;        // his group's label
  bool in_xi = false;
  double share = 0;
};

struct Advice {
  std::string advice, reason;
};

// The first rule of the ladder that applies.
Advice advise(const Judged& player);

// Errors of the club detail pass unchanged; a failing statement is
// DATABASE. A snapshot without a game date lists nobody, and is no error.
Result<ContractsAdvice> contracts(qv::sqlite::Connection& db, const std::string& club_uid,
                                  const std::optional<std::string>& formation, bool everyone);

}  // namespace qv::host::squad
