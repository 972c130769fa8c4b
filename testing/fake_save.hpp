// Test helper: an open save held in memory, implementing the package's Save
// (FakeSave) and SaveContext (its member `ctx`) over values a test sets field
// by field. Each section lives in a buffer of exactly its size, so a read one
// byte past it is caught by AddressSanitizer. Holds are counted, in all and
// per section, so a test can tell that a reader left every section it
// entered, also on failure. Any operation can be made to fail by naming it
// in `failures` (see there).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "common/error.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/save.hpp"

namespace qv::testing {

// A copy of section bytes in a buffer of exactly their size.
class SectionBytes {
 public:
  SectionBytes() = default;
  SectionBytes(const std::vector<uint8_t>& bytes) { assign(bytes.data(), bytes.size()); }
  SectionBytes(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
  SectionBytes(const SectionBytes& other) { assign(other.bytes_.get(), other.size_); }
  SectionBytes& operator=(const SectionBytes& other) {
    if (this != &other) assign(other.bytes_.get(), other.size_);
    return *this;
  }
  SectionBytes(SectionBytes&&) noexcept = default;
  SectionBytes& operator=(SectionBytes&&) noexcept = default;

  gamesave::ByteView view() const noexcept { return {bytes_.get(), size_}; }
  size_t size() const noexcept { return size_; }

 private:
  void assign(const uint8_t* data, size_t size) {
    auto buffer = std::make_unique<uint8_t[]>(size);
    if (size > 0) std::memcpy(buffer.get(), data, size);
    bytes_ = std::move(buffer);
    size_ = size;
  }
  std::unique_ptr<uint8_t[]> bytes_ = std::make_unique<uint8_t[]>(0);
  size_t size_ = 0;
};

// Operation name -> the text of the error it raises. The names are those of
// the interfaces' operations: "info", "section", "player_records", "clubs",
// "competitions", "nations", "league_tables", "fixtures",
// "player_season_stats", "tactics", "managed_clubs". "clubs" raises
// ReaderCheckError (as a club table that does not bind does), every other
// one CorruptSaveError.
using Failures = std::map<std::string, std::string, std::less<>>;

inline void fail_if(const Failures* failures, std::string_view operation) {
  if (failures == nullptr) return;
  auto it = failures->find(operation);
  if (it == failures->end()) return;
  if (operation == "clubs") throw gamesave::ReaderCheckError(it->second);
  throw gamesave::CorruptSaveError(it->second);
}

template <class T>
class VectorCursor : public gamesave::Cursor<T> {
 public:
  explicit VectorCursor(std::vector<T> items) : items_(std::move(items)) {}
  bool next(T& out) override {
    if (at_ >= items_.size()) return false;
    out = items_[at_++];
    return true;
  }

 private:
  std::vector<T> items_;
  size_t at_ = 0;
};

// A collection over copies of `items`.
template <class T>
gamesave::Records<T> records_of(std::vector<T> items) {
  return gamesave::Records<T>(std::make_unique<VectorCursor<T>>(std::move(items)));
}

// The info of the fake saves the worker's tests open.
inline gamesave::SaveInfo fake_info() {
  gamesave::SaveInfo info;
  info.build = "27.0.0+fake";
  info.known_build = true;
  info.game_date = Date{2026, 7, 1};
  info.time_slot = 2;
  info.file_name = "fake.fm";
  return info;
}

class FakeContext : public gamesave::SaveContext {
 public:
  gamesave::SaveInfo info_value;
  // Name -> bytes; set_section is the short way to add one.
  std::map<std::string, SectionBytes, std::less<>> sections;
  gamesave::PlayerRecords players;
  gamesave::ClubIndex clubs;
  // Unset: name_pools() raises, as a save whose pools cannot be read does.
  std::optional<gamesave::NamePools> pools;
  std::vector<gamesave::ClubRecordSpan> spans;
  // Set by the owning FakeSave.
  const Failures* failures = nullptr;

  // Holds not ended yet, every hold ever taken, and the sections held, in
  // the order of the holds.
  int holds_open = 0;
  int holds_taken = 0;
  std::vector<std::string> entered;

  void set_section(const std::string& name, const std::vector<uint8_t>& bytes) {
    sections[name] = SectionBytes(bytes);
  }

  const gamesave::SaveInfo& info() const override {
    fail_if(failures, "info");
    return info_value;
  }

  gamesave::SectionHold section(std::string_view name) override {
    fail_if(failures, "section");
    auto it = sections.find(name);
    if (it == sections.end())
      throw gamesave::CorruptSaveError("the save has no section " + std::string(name));
    int& section_holds = holds_by_section_[it->first];
    ++holds_open;
    ++holds_taken;
    ++section_holds;
    entered.push_back(it->first);
    return gamesave::SectionHold(std::string(name), it->second.view(),
                                 std::make_unique<Token>(holds_open, section_holds));
  }
  bool has_section(std::string_view name) const override {
    return sections.find(name) != sections.end();
  }
  int active_holds(std::string_view name) const override {
    auto it = holds_by_section_.find(name);
    return it == holds_by_section_.end() ? 0 : it->second;
  }
  std::vector<std::string> section_names() const override {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : sections) names.push_back(name);
    return names;
  }

  const gamesave::PlayerRecords& player_records() override {
    fail_if(failures, "player_records");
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
  // A factory that throws stores nothing; another type under a key raises.
  std::shared_ptr<const void> cached_erased(
      std::string_view key, const std::type_info& type,
      const std::function<std::shared_ptr<const void>()>& factory) override {
    auto it = cache_.find(std::string(key));
    if (it != cache_.end()) {
      if (it->second.type != std::type_index(type))
        throw qv::TypeError("the cache holds another type under " + std::string(key));
      return it->second.value;
    }
    auto value = factory();
    cache_.emplace(std::string(key), Cached{std::type_index(type), value});
    return value;
  }

 private:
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
  struct Cached {
    std::type_index type;
    std::shared_ptr<const void> value;
  };
  // Entries are never erased, so a token's reference stays valid.
  std::map<std::string, int, std::less<>> holds_by_section_;
  std::map<std::string, Cached> cache_;
};

class FakeSave : public gamesave::Save {
 public:
  FakeContext ctx;
  Failures failures;

  // What the collections return.
  std::vector<gamesave::PlayerRecord> player_list;
  std::vector<gamesave::ClubRecord> club_records;
  std::vector<gamesave::CompetitionRecord> competition_records;
  std::vector<gamesave::NationRecord> nation_records;
  std::vector<gamesave::LeagueTable> tables;
  std::vector<gamesave::Fixture> fixture_records;
  std::vector<gamesave::SeasonStatsRow> season_rows;
  std::vector<gamesave::InjuryRecord> injury_list;
  std::vector<gamesave::TacticRecord> tactic_records;
  std::vector<gamesave::ManagedClub> managed;
  // Walks of players() begun.
  int players_walks = 0;

  FakeSave() { ctx.failures = &failures; }
  // The context points into this object.
  FakeSave(const FakeSave&) = delete;
  FakeSave& operator=(const FakeSave&) = delete;

  // A player record in game_db: its body offset, uid and person index.
  void add_record(int64_t offset, int64_t uid, int64_t pindex) {
    ctx.players.record_offsets.push_back(offset);
    ctx.players.record_ends.push_back(offset);
    ctx.players.uids.push_back(uid);
    ctx.players.pindexes.push_back(pindex);
  }

  const gamesave::SaveInfo& info() const override { return ctx.info(); }
  gamesave::SaveContext& context() override { return ctx; }
  void close() override {}

  gamesave::Records<gamesave::PlayerRecord> players() override {
    ++players_walks;
    return records_of(player_list);
  }
  std::vector<gamesave::ClubRecord> clubs() override {
    fail_if(&failures, "clubs");
    return club_records;
  }
  gamesave::StaffTable staff() override { return {}; }
  gamesave::GateBounds gate_bounds() const override { return {}; }
  std::vector<gamesave::CompetitionRecord> competitions() override {
    fail_if(&failures, "competitions");
    return competition_records;
  }
  std::vector<gamesave::NationRecord> nations() override {
    fail_if(&failures, "nations");
    return nation_records;
  }
  std::vector<gamesave::LeagueTable> league_tables() override {
    fail_if(&failures, "league_tables");
    return tables;
  }
  std::vector<gamesave::Fixture> fixtures() override {
    fail_if(&failures, "fixtures");
    return fixture_records;
  }
  gamesave::Records<gamesave::SeasonStatsRow> player_season_stats() override {
    fail_if(&failures, "player_season_stats");
    return records_of(season_rows);
  }
  gamesave::Records<gamesave::SeasonHistoryRow> player_season_history() override {
    return records_of<gamesave::SeasonHistoryRow>({});
  }
  std::vector<gamesave::InjuryRecord> injuries() override { return injury_list; }
  std::vector<gamesave::TacticRecord> tactics() override {
    fail_if(&failures, "tactics");
    return tactic_records;
  }
  std::vector<gamesave::ManagedClub> managed_clubs() override {
    fail_if(&failures, "managed_clubs");
    return managed;
  }
  std::vector<gamesave::FacilityRecord> facilities() override { return {}; }
  std::vector<gamesave::FinanceRow> finances() override { return {}; }
};

}  // namespace qv::testing
