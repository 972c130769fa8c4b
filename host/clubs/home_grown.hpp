// The squad members as the squad analysis reads them, with the game's two
// home-grown marks turned into flags, and the home-grown summary of a club:
// its senior players trained at the club, those trained elsewhere in its
// nation, and its young players counted as neither. Nothing here fails: a
// column that does not read only leaves a flag clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::host::squad {

// One player at the club, loaned in, or the club's and out on loan.
struct Member {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, pa, wage;
  std::optional<std::string> contract_end;
  std::optional<size_t> group;  // index into POSITION_GROUPS
  std::optional<std::string> team;
  int64_t minutes = 0;
  bool first_team = false;
  bool loaned_in = false;
  bool loaned_out = false;
  bool trained_at_club = false;
  bool trained_in_nation = false;
};

// The game counts the player as trained at the club: the column's text holds
// the club uid in double quotes (`quoted_uid`), a plain substring test.
bool trained_at_club(std::optional<std::string_view> club_uids, std::string_view quoted_uid);
// The column is one JSON list of whole numbers within the signed 64-bit
// range, white space around and between them, that holds the nation id.
bool trained_in_nation(std::optional<std::string_view> nation_ids,
                       std::optional<int64_t> nation_id);

struct HgPlayer {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, pa;
  std::optional<std::string> team;
};

struct HomeGrown {
  std::optional<std::string> nation;
  int64_t senior = 0;
  std::vector<HgPlayer> club_trained, nation_trained, on_the_way;
};

// At most this many young players on the way.
inline constexpr size_t ON_THE_WAY_LIMIT = 12;

// `senior`: the senior squad among `members`, in member order.
HomeGrown home_grown(const std::vector<Member>& members, const std::vector<const Member*>& senior,
                     std::optional<std::string> nation);

void to_json(nlohmann::ordered_json& out, const HgPlayer& player);
void to_json(nlohmann::ordered_json& out, const HomeGrown& status);

}  // namespace qv::host::squad
