// Test helper: an open save held in memory, implementing the package's Save
// and SaveContext interfaces with just what the section readers use. Each
// section lives in a buffer of exactly its size, so a read one byte past it
// is caught by AddressSanitizer. The fake counts section holds, so a test can
// tell that a reader left every section it entered, also on failure.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "gamesave/save.hpp"

namespace qv::importer::section_testing {

// A test fills the public fields and calls set_section() first. Most getters return references to
// those same objects, so a later change to a field shows through. The bytes and counters a hold
// points at live in this object, so it must outlive its holds.
class FakeContext : public gamesave::SaveContext {
 public:
  gamesave::SaveInfo info_value;
  gamesave::PlayerRecords players;
  gamesave::ClubIndex clubs;
  // Unset: name_pools() raises, as a save whose pools cannot be read does.
  std::optional<gamesave::NamePools> pools;
  std::vector<gamesave::ClubRecordSpan> spans;
  // Set: player_records() raises it.
  std::optional<std::string> player_records_error;

  // Holds open right now over all sections: section() adds one and the hold's Token takes it off
  // again, so 0 after a call means that each hold was released.
  int holds_open = 0;
  // Only grows, so it tells one entry from two after the holds are gone: a reader that entered a
  // section, left it and entered again leaves 2 here while holds_open is back at 0.
  int holds_taken = 0;

  // Copies the bytes, so the caller's vector may go away. Setting a name again frees its old
  // buffer and restarts its count at 0, so do that only while no hold on the name is open.
  void set_section(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto buffer = std::make_unique<uint8_t[]>(bytes.size());
    // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes. The
    // section then still exists with size 0, unlike one that was never set.
    if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
    sections_[name] = Section{std::move(buffer), bytes.size()};
  }

  const gamesave::SaveInfo& info() const override { return info_value; }

  // An unknown name throws before any counter moves, so a failed entry leaves the counts as they
  // were.
  gamesave::SectionHold section(std::string_view name) override {
    auto it = sections_.find(name);
    if (it == sections_.end())
      throw gamesave::CorruptSaveError("the save has no section " + std::string(name));
    ++holds_open;
    ++holds_taken;
    ++it->second.holds;
    // Token takes both counters by reference. A std::map never moves its elements, so the
    // section's own count stays valid while other sections are added.
    return gamesave::SectionHold(std::string(name), {it->second.bytes.get(), it->second.size},
                                 std::make_unique<Token>(holds_open, it->second.holds));
  }
  bool has_section(std::string_view name) const override {
    return sections_.find(name) != sections_.end();
  }
  int active_holds(std::string_view name) const override {
    auto it = sections_.find(name);
    return it == sections_.end() ? 0 : it->second.holds;
  }
  // The names come in the map's sorted order, not in the order of the set_section() calls.
  std::vector<std::string> section_names() const override {
    std::vector<std::string> names;
    for (const auto& [name, section] : sections_) names.push_back(name);
    return names;
  }

  const gamesave::PlayerRecords& player_records() override {
    if (player_records_error) throw gamesave::CorruptSaveError(*player_records_error);
    return players;
  }
  const gamesave::ClubIndex& club_index() override { return clubs; }
  const gamesave::NamePools& name_pools() override {
    if (!pools) throw gamesave::CorruptSaveError("name pools not found");
    return *pools;
  }
  const std::vector<gamesave::ClubRecordSpan>& own_club_record_spans() override { return spans; }

  void drop_cached(std::string_view key) override { cache_.erase(std::string(key)); }
  bool is_cached(std::string_view key) const override {
    return cache_.find(std::string(key)) != cache_.end();
  }

 protected:
  // The type argument is ignored and the stored pointer is returned as it is, so a key must be
  // used with one type only.
  std::shared_ptr<const void> cached_erased(
      std::string_view key, const std::type_info&,
      const std::function<std::shared_ptr<const void>()>& factory) override {
    auto it = cache_.find(std::string(key));
    if (it != cache_.end()) return it->second;
    // Stored only once the factory has returned: if it throws, nothing is cached and the next call
    // runs it again. A null result is stored too and is not computed anew.
    auto value = factory();
    cache_[std::string(key)] = value;
    return value;
  }

 private:
  struct Section {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int holds = 0;
  };
  // Its destructor lowers both counters, so a hold counts as released on a normal return and
  // during stack unwinding alike.
  class Token : public gamesave::HoldToken {
   public:
    Token(int& open, int& section_open) : open_(open), section_open_(section_open) {}
    ~Token() override {
      --open_;
      --section_open_;
    }

   private:
    int& open_;
    int& section_open_;
  };
  std::map<std::string, Section, std::less<>> sections_;
  // Declared after the sections and counters, so destroyed before them: a cached value that keeps
  // a hold can still lower its counts.
  std::map<std::string, std::shared_ptr<const void>> cache_;
};

class FakeSave : public gamesave::Save {
 public:
  FakeContext ctx;
  std::vector<gamesave::ClubRecord> club_records;
  std::vector<gamesave::TacticRecord> tactic_records;
  // Set: clubs() or tactics() raise it.
  std::optional<std::string> clubs_error;
  std::optional<std::string> tactics_error;

  const gamesave::SaveInfo& info() const override { return ctx.info_value; }
  gamesave::SaveContext& context() override { return ctx; }
  // Releases nothing, so a test can still look at ctx and its hold counts after a reader has
  // closed the save.
  void close() override {}

  gamesave::Records<gamesave::PlayerRecord> players() override {
    return empty<gamesave::PlayerRecord>();
  }
  std::vector<gamesave::ClubRecord> clubs() override {
    // The error type differs from the one in tactics(): ReaderCheckError here, CorruptSaveError
    // there.
    if (clubs_error) throw gamesave::ReaderCheckError(*clubs_error);
    return club_records;
  }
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
  std::vector<gamesave::TacticRecord> tactics() override {
    if (tactics_error) throw gamesave::CorruptSaveError(*tactics_error);
    return tactic_records;
  }
  std::vector<gamesave::ManagedClub> managed_clubs() override { return {}; }
  std::vector<gamesave::FacilityRecord> facilities() override { return {}; }
  std::vector<gamesave::FinanceRow> finances() override { return {}; }

 private:
  template <class T>
  static gamesave::Records<T> empty() {
    return gamesave::Records<T>(nullptr);
  }
};

}  // namespace qv::importer::section_testing
