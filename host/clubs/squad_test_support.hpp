// What the squad views' tests build their players from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/base/roles_attributes.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::squad::test {

// Every attribute at `value`, as attributes_json.
inline std::string flat_attributes(double value) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (std::string_view key : PLAYER_ATTRIBUTES) out[std::string(key)] = value;
  return out.dump();
}

// A 25-year-old of the first team of `club` who plays only at `code`
// (familiarity 20, also in its pos_ column, and his natural position), every
// attribute at `level`: a flat 15 fits at 75.0, a flat 5 beats no starter of
// 15 anywhere.
inline qv::testing::Row plays_only(const std::string& uid, const std::string& club,
                                   const std::string& code, qv::testing::Cell ca, double level) {
  return qv::testing::Row{{"uid", uid},
                          {"name", "Player " + uid},
                          {"club_uid", club},
                          {"ca", ca},
                          {"age", int64_t{25}},
                          {"team_type", int64_t{0}},
                          {"natural_positions", code == "stc" ? std::string("ST") : code},
                          {"attributes_json", flat_attributes(level)},
                          {"positions_json", nlohmann::ordered_json{{code, 20}}.dump()},
                          {"pos_" + code, int64_t{20}}};
}

}  // namespace qv::host::squad::test
