// A save held in memory for the readers' tests: collections and raw
// sections set field by field, failures injected per collection, and a
// count of the section holds still open.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamesave/errors.hpp"
#include "gamesave/save.hpp"

namespace qv::importer::reader_testing {

// Serves a reader both as the save and as its context: context() returns the same object, so
// sections, records and failures set on it are seen through either interface. Plain collections go
// out as copies, and those typed as Records go through a VectorCursor over a copied vector, which
// can be read once. section() raises the hold counts and gives the hold a Token that lowers the
// open count when destroyed. That Token refers to a field of the save, so the save must outlive
// its holds.
template <class T>
class VectorCursor : public gamesave::Cursor<T> {
 public:
  explicit VectorCursor(std::vector<T> items) : items_(std::move(items)) {}
  // At the end out keeps its old value, and further calls go on returning false.
  bool next(T& out) override {
    if (at_ >= items_.size()) return false;
    out = items_[at_++];
    return true;
  }

 private:
  std::vector<T> items_;
  size_t at_ = 0;
};

// Takes the vector by value, so changing a field of the save later does not alter records already
// handed out.
template <class T>
gamesave::Records<T> records_of(std::vector<T> items) {
  return gamesave::Records<T>(std::make_unique<VectorCursor<T>>(std::move(items)));
}

class FakeSave : public gamesave::Save, public gamesave::SaveContext {
 public:
  gamesave::SaveInfo save_info;
  // std::less<> lets section() and has_section() look up a string_view without building a string.
  std::map<std::string, std::vector<uint8_t>, std::less<>> sections;
  gamesave::PlayerRecords player_index;
  std::vector<gamesave::CompetitionRecord> competition_records;
  std::vector<gamesave::NationRecord> nation_records;
  std::vector<gamesave::LeagueTable> tables;
  std::vector<gamesave::Fixture> fixture_records;
  std::vector<gamesave::SeasonStatsRow> season_rows;
  // Collections whose read raises CorruptSaveError with the mapped text:
  // "player_records", "section", "competitions", "nations", "league_tables",
  // "fixtures", "player_season_stats".
  std::map<std::string, std::string, std::less<>> failures;
  int open_holds = 0;
  // Never goes down, unlike open_holds, so it also shows holds that were taken and released again.
  int holds_taken = 0;

  // Save
  const gamesave::SaveInfo& info() const override { return save_info; }
  gamesave::SaveContext& context() override { return *this; }
  void close() override {}
  // Yields no players even when player_index is filled; that field is served by player_records()
  // alone.
  gamesave::Records<gamesave::PlayerRecord> players() override {
    return records_of<gamesave::PlayerRecord>({});
  }
  // This and the other methods that return {} have no field to fill and no failure key.
  std::vector<gamesave::ClubRecord> clubs() override { return {}; }
  gamesave::StaffTable staff() override { return {}; }
  gamesave::GateBounds gate_bounds() const override { return {}; }
  std::vector<gamesave::CompetitionRecord> competitions() override {
    fail_if("competitions");
    return competition_records;
  }
  std::vector<gamesave::NationRecord> nations() override {
    fail_if("nations");
    return nation_records;
  }
  std::vector<gamesave::LeagueTable> league_tables() override {
    fail_if("league_tables");
    return tables;
  }
  std::vector<gamesave::Fixture> fixtures() override {
    fail_if("fixtures");
    return fixture_records;
  }
  gamesave::Records<gamesave::SeasonStatsRow> player_season_stats() override {
    fail_if("player_season_stats");
    return records_of(season_rows);
  }
  gamesave::Records<gamesave::SeasonHistoryRow> player_season_history() override {
    return records_of<gamesave::SeasonHistoryRow>({});
  }
  std::vector<gamesave::InjuryRecord> injuries() override { return {}; }
  std::vector<gamesave::TacticRecord> tactics() override { return {}; }
  std::vector<gamesave::ManagedClub> managed_clubs() override { return {}; }
  std::vector<gamesave::FacilityRecord> facilities() override { return {}; }
  std::vector<gamesave::FinanceRow> finances() override { return {}; }

  // SaveContext
  gamesave::SectionHold section(std::string_view name) override {
    // The injected failure and the missing-section error both come before the counts change, so a
    // failed call leaves them as they were.
    fail_if("section");
    auto it = sections.find(name);
    if (it == sections.end()) throw gamesave::CorruptSaveError("no section " + std::string(name));
    ++open_holds;
    ++holds_taken;
    return gamesave::SectionHold(std::string(name), it->second,
                                 std::make_unique<Token>(open_holds));
  }
  bool has_section(std::string_view name) const override { return sections.contains(name); }
  // Ignores the name and counts the holds of all sections together.
  int active_holds(std::string_view) const override { return open_holds; }
  // The names come in sorted order, as the map keeps them.
  std::vector<std::string> section_names() const override {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : sections) names.push_back(name);
    return names;
  }
  const gamesave::PlayerRecords& player_records() override {
    fail_if("player_records");
    return player_index;
  }
  const gamesave::ClubIndex& club_index() override { return club_index_; }
  const gamesave::NamePools& name_pools() override { return name_pools_; }
  const std::vector<gamesave::ClubRecordSpan>& own_club_record_spans() override { return spans_; }
  // Drops only the cache's share of the value; a caller that still has the shared pointer keeps it
  // alive.
  void drop_cached(std::string_view key) override { cache_.erase(std::string(key)); }
  bool is_cached(std::string_view key) const override { return cache_.contains(std::string(key)); }

 protected:
  std::shared_ptr<const void> cached_erased(
      std::string_view key, const std::type_info&,
      const std::function<std::shared_ptr<const void>()>& factory) override {
    // The key alone selects the value and the type is ignored, so one key must be used with one
    // type. If the factory throws, nothing is stored and the next call runs it again.
    auto it = cache_.find(std::string(key));
    if (it != cache_.end()) return it->second;
    auto value = factory();
    cache_.emplace(std::string(key), value);
    return value;
  }

 private:
  struct Token : gamesave::HoldToken {
    explicit Token(int& open) : open_(open) {}
    // Only the decrement is here, because section() has already counted the hold.
    ~Token() override { --open_; }
    int& open_;
  };
  void fail_if(std::string_view what) const {
    auto it = failures.find(what);
    if (it != failures.end()) throw gamesave::CorruptSaveError(it->second);
  }
  gamesave::ClubIndex club_index_;
  gamesave::NamePools name_pools_;
  std::vector<gamesave::ClubRecordSpan> spans_;
  std::map<std::string, std::shared_ptr<const void>> cache_;
};

}  // namespace qv::importer::reader_testing
