// The world builder's working state, shared by the files that build one
// part of the world each. Internal to the generator.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "worldgen/rng.hpp"
#include "worldgen/skills.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen::detail {

qv::Date june_30(int year);
int age_at(const qv::Date& birth, const qv::Date& on);
qv::Date birth_for_age(Rng& rng, int age, const qv::Date& on);

struct TeamPlan {
  size_t club = 0;
  int64_t team_id = 0;
  int type = 0;
  int capacity = 0;
  int slot = 0;
  std::vector<size_t> players;  // indexes into world.players
};

struct ClubPlan {
  size_t nation = 0;
  int tier = 0;  // 0: outside any league
  bool women = false;
  bool holding = false;  // owns no team, only affiliates
  int64_t league = 0;
  int quality = 60;           // typical first-team current ability
  std::vector<size_t> teams;  // own teams, into Builder::teams_
};

struct League {
  int64_t competition_id = 0;
  size_t nation = 0;
  int level = 0;
  bool women = false;
  bool table = true;            // false: the save keeps only its fixtures
  std::vector<size_t> members;  // club indexes
};

struct Cup {
  int64_t competition_id = 0;
  size_t nation = 0;
};

// A player as he was generated, for the season and the special cases.
struct PlayerPlan {
  Role role = Role::central_mid;
  size_t club = SIZE_MAX;  // the club he plays for (the borrower for a loanee)
  size_t team = SIZE_MAX;  // into teams_
  int age = 0;
};

class Builder {
 public:
  explicit Builder(const WorldOptions& options);
  World build();
  // Turns the world build() gave (with the cases planted on it since) into
  // the same world options.advance_days later (advance.cpp).
  void advance(World& world);

 private:
  static int64_t nation_id(size_t index) { return 1000 + static_cast<int64_t>(index) * 7; }
  const std::vector<uint32_t>& nation_weights();
  int64_t add_competition(std::string name, std::string short_name, size_t nation, int level);
  // The competition of that name, added when the world has none yet.
  int64_t competition_named(std::string name, std::string short_name, size_t nation, int level);
  std::string club_name(Rng& rng, size_t nation, bool women);
  size_t add_club(Rng& rng, size_t nation, int tier, bool women, int64_t league);

  void make_nations();
  void make_leagues(Rng& rng);
  void make_special_clubs(Rng& rng);
  void make_planted_leagues(Rng& rng);
  void make_teams(Rng& rng);

  // players.cpp
  void make_players(Rng& rng);
  // A forced age and a regen uid are for players who arrive in a later world.
  size_t add_player(Rng& rng, size_t team, bool free_agent, std::optional<int> forced_age = {},
                    bool force_regen = false);
  PersonNames draw_names(Rng& rng, size_t nation, bool female);
  size_t draw_nation(Rng& rng, size_t home);
  void set_contract(Rng& rng, WorldPlayer& p, size_t club, int age, int ca);
  void set_market(WorldPlayer& p, size_t club);
  void apply_loan(Rng& rng, WorldPlayer& p, size_t borrower, size_t parent_club);
  void assign_mls_codes();
  int64_t draw_player_uid(Rng& rng, bool regen);

  // staff.cpp
  void make_staff(Rng& rng);
  size_t add_staff(Rng& rng, std::optional<size_t> club, int job, StaffHeader header);

  // season.cpp
  void make_season(Rng& rng);
  void play_league(Rng& rng, const League& league);
  void play_cups(Rng& rng);
  void make_stats(Rng& rng);
  void add_stats_row(Rng& rng, size_t player, size_t team, int matches, int rank,
                     std::string_view kind, int64_t competition);
  void make_history(Rng& rng);
  void make_injuries(Rng& rng);

  // money.cpp
  void make_money(Rng& rng);
  void make_tactics(Rng& rng);

  // special_cases.cpp, special_records.cpp
  void plant_special_cases(Rng& rng);
  void plant_record_cases(Rng& rng);
  // A player fitting `fits` that no other case uses, picked at random.
  std::optional<size_t> pick_player(Rng& rng, const std::function<bool(size_t)>& fits);
  // Up to `count` such players in one pass.
  std::vector<size_t> pick_players(Rng& rng, const std::function<bool(size_t)>& fits, size_t count);
  // A young first-team player on loan: found, else made from one lower down.
  std::optional<size_t> pick_loanee(Rng& rng);
  bool ordinary_player(size_t i) const;
  bool first_team_player(size_t i) const;

  // raw_layouts.cpp: what the importer's raw scans read, from the world
  void make_raw_layouts(Rng& rng);
  void make_team_texts();
  void make_club_ratings(Rng& rng);
  void make_currencies(Rng& rng);
  void make_interest(Rng& rng);
  void make_transfers(Rng& rng);
  void make_injury_manager(Rng& rng);
  void make_retirements(Rng& rng);
  void make_scouting(Rng& rng);

  // special_raw.cpp
  void plant_raw_cases(Rng& rng);

  // advance.cpp: the world as it stands later
  // The players the planted changes take, chosen in the plain world.
  struct Planted {
    size_t ca_rise_3 = SIZE_MAX, within_band = SIZE_MAX, across_band = SIZE_MAX;
    size_t ready = SIZE_MAX, signing = SIZE_MAX, sold = SIZE_MAX, released = SIZE_MAX;
    size_t retired = SIZE_MAX, renewed = SIZE_MAX, expiring = SIZE_MAX;
    size_t new_injury = SIZE_MAX, continuing_injury = SIZE_MAX, healed = SIZE_MAX;
    size_t listed = SIZE_MAX, loaned = SIZE_MAX;
    size_t shortlist_value = SIZE_MAX, shortlist_moved = SIZE_MAX, shortlist_listed = SIZE_MAX;
  };
  bool is_protected(size_t i) const;
  void play_on(Rng& rng, const qv::Date& until);
  void merge_stats(Rng& rng, const std::vector<int>& extra);
  void close_season(Rng& rng);
  void season_end_moves(Rng& rng);
  void period_moves(Rng& rng, int days);
  void develop(Rng& rng, size_t i, int per_mille);
  void renew(Rng& rng, size_t i, int years);
  void release(size_t i);
  void join_club(Rng& rng, size_t i, size_t club);
  void return_from_loan(size_t i);
  void send_on_loan(Rng& rng, size_t i, size_t borrower);
  void set_team(size_t i, size_t team);
  size_t first_team_of(size_t club) const;
  size_t youth_team_of(size_t club) const;
  void remove_players();
  void tidy_raw_layouts(const qv::Date& before);
  // advance_changes.cpp: the planted changes
  void choose_planted(Rng& rng, Planted& plan);
  void apply_planted(Rng& rng, const Planted& plan);
  // In the plain world: players at the human's club that the planted changes
  // need and the ordinary draw does not always give (held from the special
  // cases until the world advances).
  void reserve_for_changes(Rng& rng);
  bool is_reserved(size_t i) const { return i < reserved_.size() && reserved_[i]; }

  Rng rng_;
  World world_;
  bool special_ = false;
  int season_year_ = 0;          // the year the season began
  std::vector<ClubPlan> plans_;  // parallel to world_.clubs
  std::vector<TeamPlan> teams_;
  std::vector<League> leagues_;
  std::vector<Cup> cups_;
  std::vector<PlayerPlan> player_plans_;  // parallel to world_.players
  std::vector<uint32_t> weights_;
  std::vector<size_t> lenders_;  // clubs that loan players out
  std::unordered_set<std::string> used_club_names_;
  std::vector<int> club_matches_;  // first-team matches played this season, per club
  int64_t next_club_uid_ = 1200;
  int64_t next_team_id_ = 300000;
  int64_t next_player_uid_ = 10000000;
  int64_t next_regen_uid_ = FIRST_REGEN_UID;
  int64_t next_staff_uid_ = 40000000;
  int64_t next_unique_id_ = 70000000;
  size_t managed_club_ = SIZE_MAX;
  std::vector<bool> taken_;     // players a special case uses
  std::vector<bool> reserved_;  // players kept for the planted changes
  std::vector<bool> kept_;      // advance: players only planted changes touch
  std::vector<bool> removed_;   // advance: players who leave the game
  bool have_regen_ = false;
  bool have_coded_potential_ = false;
};

}  // namespace gamesave::worldgen::detail
