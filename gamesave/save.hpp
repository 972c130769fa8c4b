// An open save and its reading context. `open` gives a scoped save: the
// object owns the file's bytes, and destroying it (or `close`) releases
// everything. Section holds, cursors and indexes that the save hands out
// must end before it does.
//
// Save and SaveContext are interfaces implemented inside gamesave.so, so a
// program that loads the package by name reaches them without linking it;
// the records they return are the plain structs of gamesave/records.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/layouts.hpp"
#include "gamesave/records.hpp"
#include "gamesave/scan.hpp"

namespace gamesave {

struct Package;

// The schema version the save declares for one of its sections.
struct SectionSchema {
  std::string section;
  int64_t version = 0;
  bool operator==(const SectionSchema&) const = default;
};

struct SectionSchemas {
  std::vector<SectionSchema> entries;
  const SectionSchema* find(std::string_view section) const {
    for (const auto& e : entries)
      if (e.section == section) return &e;
    return nullptr;
  }
  bool operator==(const SectionSchemas&) const = default;
};

struct SaveInfo {
  std::string build;         // "27.0.0+2493426"
  bool known_build = false;  // the build is one of the exactly tested builds
  std::optional<qv::Date> game_date;
  std::optional<int> time_slot;  // the clock's slot of the day
  SectionSchemas section_schemas;
  std::string file_name;  // the path's last component
  int format_version = 0;
};

struct OpenOptions {
  // Refuse builds outside the supported family with UnsupportedGameError.
  bool strict = true;
  // Cap on a section's decoded size; a larger section is CorruptSaveError.
  uint64_t max_section_bytes = uint64_t{3} << 30;
};

// Ends a hold when destroyed; implemented by the package.
class HoldToken {
 public:
  virtual ~HoldToken() = default;
};

// A scoped view of one section's bytes: valid until the hold ends, also when
// an exception ends it. Holds nest; each `section` call gives a new one.
class SectionHold {
 public:
  SectionHold(std::string name, ByteView bytes, std::unique_ptr<HoldToken> token)
      : name_(std::move(name)), bytes_(bytes), token_(std::move(token)) {}
  SectionHold(SectionHold&&) noexcept = default;
  SectionHold& operator=(SectionHold&&) noexcept = default;

  const std::string& name() const noexcept { return name_; }
  ByteView bytes() const noexcept { return bytes_; }
  size_t size() const noexcept { return bytes_.size(); }
  operator ByteView() const noexcept { return bytes_; }
  // Ends the hold early; the view must not be used afterwards.
  void release() noexcept {
    token_.reset();
    bytes_ = {};
  }

 private:
  std::string name_;
  ByteView bytes_;
  std::unique_ptr<HoldToken> token_;
};

// A forward-only sequence of decoded records; `next` overwrites `out` (its
// strings and lists keep their capacity) and returns false at the end.
template <class T>
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual bool next(T& out) = 0;
  // How many records are still to come, where the cursor knows; else 0.
  virtual size_t remaining() const { return 0; }
};

// A collection decoded record by record while it is iterated, so a large
// save never holds all its records at once. Iterable once.
template <class T>
class Records {
 public:
  explicit Records(std::unique_ptr<Cursor<T>> cursor) : cursor_(std::move(cursor)) {}

  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Cursor<T>* c) : cursor_(c) { advance(); }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(const iterator& o) const { return cursor_ == o.cursor_; }

   private:
    void advance() {
      if (cursor_ && !cursor_->next(value_)) cursor_ = nullptr;
    }
    Cursor<T>* cursor_ = nullptr;
    T value_{};
  };

  iterator begin() { return iterator(cursor_.get()); }
  iterator end() { return iterator(); }
  bool next(T& out) { return cursor_ && cursor_->next(out); }
  // The records still to come where the package knows it, else 0: a size to
  // reserve for, not a promise.
  size_t remaining() const { return cursor_ ? cursor_->remaining() : 0; }
  std::vector<T> to_vector() {
    std::vector<T> all;
    T item{};
    while (next(item)) all.push_back(item);
    return all;
  }

 private:
  std::unique_ptr<Cursor<T>> cursor_;
};

// Of one player, what the reads before a pass over the players need.
struct PlayerBrief {
  int64_t uid = 0;
  std::optional<int64_t> club_uid;
  bool operator==(const PlayerBrief&) const = default;
};

// The per-save reading state: sections, the text-keyed cache and the raw
// indexes of game_db (each built on first use and kept). Several threads
// may read through one context at once: the package's own builds each
// index and cache entry once, one build at a time.
class SaveContext {
 public:
  virtual ~SaveContext() = default;

  virtual const SaveInfo& info() const = 0;
  // A hold on the named section; CorruptSaveError when the save has none.
  virtual SectionHold section(std::string_view name) = 0;
  virtual bool has_section(std::string_view name) const = 0;
  virtual std::vector<std::string> section_names() const = 0;
  // Holds on the section that have not ended yet.
  virtual int active_holds(std::string_view name) const = 0;

  // Raw indexes of game_db; errors of the bytes raise the package's kinds.
  virtual const PlayerRecords& player_records() = 0;
  virtual const ClubIndex& club_index() = 0;
  virtual const NamePools& name_pools() = 0;
  virtual const std::vector<ClubRecordSpan>& own_club_record_spans() = 0;

  // The value stored under `key`, else the factory's result, then stored. A
  // factory that throws stores nothing. Asking for a key with another type
  // than it was stored with raises qv::TypeError.
  template <class T, class F>
  std::shared_ptr<const T> cached(std::string_view key, F&& factory) {
    auto erased = cached_erased(key, typeid(T), [&]() -> std::shared_ptr<const void> {
      return std::make_shared<const T>(factory());
    });
    return std::static_pointer_cast<const T>(erased);
  }
  virtual void drop_cached(std::string_view key) = 0;
  virtual bool is_cached(std::string_view key) const = 0;

 protected:
  virtual std::shared_ptr<const void> cached_erased(
      std::string_view key, const std::type_info& type,
      const std::function<std::shared_ptr<const void>()>& factory) = 0;
};

// An open save.
class Save {
 public:
  virtual ~Save() = default;

  virtual const SaveInfo& info() const = 0;
  virtual SaveContext& context() = 0;
  // Ends the save early; later calls raise CorruptSaveError.
  virtual void close() = 0;

  // Collections, in save order.
  virtual Records<PlayerRecord> players() = 0;
  // The players' records decoded only as far as their contract (the model's
  // fields from uid to contract), in the order and with the checks of
  // players(), whose person decodes it makes too (through the decode slot,
  // so an interception sees the same calls); the rest of each model record
  // is skipped by its length, so damage behind the contract is found by
  // players(), not here. The fields after the contract and those of the
  // person block are left as they were, empty in a fresh record.
  virtual Records<PlayerRecord> players_to_contract() { return players(); }
  // Checked against the club table (ReaderCheckError when it does not bind);
  // the unchecked clubs are context().club_index().clubs.
  virtual std::vector<ClubRecord> clubs() = 0;
  // Raises ReaderCheckError with the failed gates when a staff check fails.
  virtual StaffTable staff() = 0;
  virtual GateBounds gate_bounds() const = 0;
  virtual std::vector<CompetitionRecord> competitions() = 0;
  virtual std::vector<NationRecord> nations() = 0;
  virtual std::vector<LeagueTable> league_tables() = 0;
  virtual std::vector<Fixture> fixtures() = 0;
  virtual Records<SeasonStatsRow> player_season_stats() = 0;
  virtual Records<SeasonHistoryRow> player_season_history() = 0;
  virtual std::vector<InjuryRecord> injuries() = 0;
  virtual std::vector<TacticRecord> tactics() = 0;
  virtual std::vector<ManagedClub> managed_clubs() = 0;
  virtual std::vector<FacilityRecord> facilities() = 0;
  // Every club's month rows, as the finance readers decode them.
  virtual std::vector<FinanceRow> finances() = 0;
};

}  // namespace gamesave
