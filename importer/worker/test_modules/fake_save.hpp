// A save for the worker's tests: the package's Save and SaveContext
// interfaces over a few fixed values and named section bytes, with a record
// of which sections were entered and how many holds are open. Collections
// are empty; managed clubs and the info are what the test sets.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamesave/errors.hpp"
#include "gamesave/save.hpp"

namespace qv::importer::worker_testing {

// What a test wants the save to hold or to fail at; FakeSave takes it over at construction and
// answers from it.
struct FakeSaveContents {
  gamesave::SaveInfo info;
  bool info_fails = false;
  std::vector<gamesave::ManagedClub> managed_clubs;
  // Being set is what counts: even an empty text makes managed_clubs() throw, and managed_clubs
  // above is then ignored.
  std::optional<std::string> managed_clubs_error;  // managed_clubs() raises CorruptSaveError
  // std::less<> lets the lookups below search by string_view without building a string.
  std::map<std::string, std::vector<uint8_t>, std::less<>> sections;
};

// The info of the fake saves that process tests open.
inline gamesave::SaveInfo fake_info() {
  gamesave::SaveInfo info;
  info.build = "27.0.0+fake";
  info.known_build = true;
  info.game_date = Date{2026, 7, 1};
  info.time_slot = 2;
  info.file_name = "fake.fm";
  return info;
}

// Plays both roles in one object, so holds taken through context() count in the same fields a test
// reads from the save. Holds point back to it, so it must outlive them.
class FakeSave : public gamesave::Save, public gamesave::SaveContext {
 public:
  explicit FakeSave(FakeSaveContents contents) : contents_(std::move(contents)) {}

  // The sections entered so far, in order, and the holds still open.
  std::vector<std::string> entered;
  int open_holds = 0;
  int close_calls = 0;
  // Stays -1 until close() is called; 0 afterwards means that no hold was open at the last close.
  int holds_at_close = -1;

  const gamesave::SaveInfo& info() const override {
    if (contents_.info_fails) throw gamesave::CorruptSaveError("the summary block is unreadable");
    return contents_.info;
  }
  // The context is this object itself, so it lives exactly as long as the save.
  gamesave::SaveContext& context() override { return *this; }
  void close() override {
    ++close_calls;
    holds_at_close = open_holds;
  }

  gamesave::Records<gamesave::PlayerRecord> players() override {
    return empty<gamesave::PlayerRecord>();
  }
  std::vector<gamesave::ClubRecord> clubs() override { return {}; }
  gamesave::StaffTable staff() override { return {}; }
  gamesave::GateBounds gate_bounds() const override { return {}; }
  std::vector<gamesave::CompetitionRecord> competitions() override { return {}; }
  std::vector<gamesave::NationRecord> nations() override { return {}; }
  std::vector<gamesave::LeagueTable> league_tables() override { return {}; }
  std::vector<gamesave::Fixture> fixtures() override { return {}; }
  gamesave::Records<gamesave::SeasonStatsRow> player_season_stats() override {
    return empty<gamesave::SeasonStatsRow>();
  }
  gamesave::Records<gamesave::SeasonHistoryRow> player_season_history() override {
    return empty<gamesave::SeasonHistoryRow>();
  }
  std::vector<gamesave::InjuryRecord> injuries() override { return {}; }
  std::vector<gamesave::TacticRecord> tactics() override { return {}; }
  std::vector<gamesave::ManagedClub> managed_clubs() override {
    if (contents_.managed_clubs_error)
      throw gamesave::CorruptSaveError(*contents_.managed_clubs_error);
    return contents_.managed_clubs;
  }
  std::vector<gamesave::FacilityRecord> facilities() override { return {}; }
  std::vector<gamesave::FinanceRow> finances() override { return {}; }

  // Records the entry, raises both counts and hands out a hold whose token lowers them again. Two
  // holds on "game_db" make open_holds and active_holds("game_db") 2; dropping one makes them 1,
  // while `entered` keeps both names. An unknown name throws before anything is counted.
  gamesave::SectionHold section(std::string_view name) override {
    auto it = contents_.sections.find(name);
    if (it == contents_.sections.end())
      throw gamesave::CorruptSaveError("no section " + std::string(name));
    entered.emplace_back(name);
    ++open_holds;
    ++holds_[it->first];
    return gamesave::SectionHold(std::string(name), it->second,
                                 std::make_unique<Token>(*this, it->first));
  }
  bool has_section(std::string_view name) const override {
    return contents_.sections.find(name) != contents_.sections.end();
  }
  int active_holds(std::string_view name) const override {
    auto it = holds_.find(std::string(name));
    // A section never entered has no entry and counts as 0; one whose holds are all gone keeps its
    // entry at 0.
    return it == holds_.end() ? 0 : it->second;
  }
  // Names come in the map's sorted order, not the order in which a test added them.
  std::vector<std::string> section_names() const override {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : contents_.sections) names.push_back(name);
    return names;
  }
  const gamesave::PlayerRecords& player_records() override { return player_records_; }
  const gamesave::ClubIndex& club_index() override { return club_index_; }
  const gamesave::NamePools& name_pools() override { return name_pools_; }
  const std::vector<gamesave::ClubRecordSpan>& own_club_record_spans() override { return spans_; }
  // Erasing gives up only the cache's share: a caller still holding the pointer keeps the value
  // alive, and the next request runs the factory again.
  void drop_cached(std::string_view key) override { cache_.erase(std::string(key)); }
  bool is_cached(std::string_view key) const override {
    return cache_.find(std::string(key)) != cache_.end();
  }

 protected:
  // Runs the factory on the first request for a key and returns that same pointer afterwards. The
  // type argument is ignored, so a key must stand for one type throughout.
  std::shared_ptr<const void> cached_erased(
      std::string_view key, const std::type_info&,
      const std::function<std::shared_ptr<const void>()>& factory) override {
    // A reference into a std::map stays valid when other keys are inserted, so the factory may
    // itself cache further values before this slot is filled.
    auto& slot = cache_[std::string(key)];
    if (!slot) slot = factory();
    return slot;
  }

 private:
  // Ties the counts to a hold's lifetime: section() raises them just before making the token, and
  // the destructor lowers them once. The token keeps its own copy of the name to find the right
  // count.
  struct Token : gamesave::HoldToken {
    Token(FakeSave& save, std::string name) : save_(save), name_(std::move(name)) {}
    ~Token() override {
      --save_.open_holds;
      --save_.holds_[name_];
    }
    FakeSave& save_;
    std::string name_;
  };
  template <class T>
  struct EmptyCursor : gamesave::Cursor<T> {
    // Ends at once and leaves the caller's row untouched, so a loop over the records runs zero
    // times.
    bool next(T&) override { return false; }
  };
  template <class T>
  static gamesave::Records<T> empty() {
    return gamesave::Records<T>(std::make_unique<EmptyCursor<T>>());
  }

  FakeSaveContents contents_;
  gamesave::PlayerRecords player_records_;
  gamesave::ClubIndex club_index_;
  gamesave::NamePools name_pools_;
  std::vector<gamesave::ClubRecordSpan> spans_;
  std::map<std::string, std::shared_ptr<const void>> cache_;
  // Open holds by section name; their sum matches open_holds, as section() and Token change both
  // together.
  std::map<std::string, int> holds_;
};

}  // namespace qv::importer::worker_testing
