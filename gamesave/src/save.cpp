// The open save and its context: the container's sections, the raw indexes
// of game_db (built once, kept), the cache, and every collection.
#include <filesystem>
#include <map>
#include <mutex>
#include <typeindex>

#include "common/warnings.hpp"
#include "gamesave/format.hpp"
#include "gamesave/person_table.hpp"
#include "gamesave/src/base.hpp"
#include "gamesave/src/container.hpp"
#include "gamesave/src/model_codec.hpp"

namespace gamesave::detail {

// A model section starts with a 12-byte header: the magic, a 16-bit version at offset 4 and the
// record count at offset 8. The size test runs first, so neither the magic comparison nor the two
// reads go beyond a short section.
ModelHeader read_model_header(ByteView section, std::string_view name) {
  if (section.size() < 12 || !std::equal(MODEL_MAGIC.begin(), MODEL_MAGIC.end(), section.begin()) ||
      read_u16(section, 4) != MODEL_VERSION)
    throw CorruptSaveError("section \"" + std::string(name) + "\" is not a model section");
  ModelHeader h;
  h.count = read_u32(section, 8);
  h.first = 12;
  // Takes each record to fill at least 4 bytes, so a section of 52 bytes admits at most (52 - 12)
  // / 4 = 10 records. The subtraction cannot wrap, because sizes below 12 were refused above.
  if (h.count > (section.size() - 12) / 4)
    throw CorruptSaveError("section \"" + std::string(name) + "\" has a bad record count");
  return h;
}

// Appends the header that read_model_header expects. The numbers go out low byte first, so a count
// of 300 becomes 2C 01 00 00.
void write_model_header(std::vector<uint8_t>& out, uint32_t count) {
  out.insert(out.end(), MODEL_MAGIC.begin(), MODEL_MAGIC.end());
  out.push_back(static_cast<uint8_t>(MODEL_VERSION));
  out.push_back(static_cast<uint8_t>(MODEL_VERSION >> 8));
  // Two zero bytes bring the count to offset 8; read_model_header does not look at them.
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(count >> (8 * i)));
}

namespace {

// Records of one model section, decoded while they are read.
template <class R>
class ModelCursor : public Cursor<R> {
 public:
  // Owns the hold, so the bytes stay available for as long as the cursor lives, and keeps a copy
  // of the name for later error texts. The header is read here, so a bad section throws on
  // construction rather than at the first next().
  ModelCursor(SectionHold hold, std::string_view name) : hold_(std::move(hold)), name_(name) {
    const ModelHeader h = read_model_header(hold_.bytes(), name_);
    left_ = h.count;
    pos_ = h.first;
  }
  bool next(R& out) override {
    if (left_ == 0) {
      // The records must end exactly where the section ends. Without this test a count that is too
      // low would look like a normal end of data.
      if (pos_ != hold_.size())
        throw CorruptSaveError("section \"" + name_ + "\" has bytes after its records");
      return false;
    }
    // If the decode throws, neither pos_ nor left_ has moved, so the cursor still stands at the
    // failing record.
    pos_ = decode_record(hold_.bytes(), pos_, out);
    --left_;
    return true;
  }
  size_t remaining() const override { return left_; }

 private:
  SectionHold hold_;
  std::string name_;
  size_t pos_ = 0;
  uint32_t left_ = 0;
};

// Each index member stays empty until its build has succeeded, so a build that throws leaves
// nothing half made and the next call tries again. Once set, an index is not replaced, so the
// references handed out stay valid for the life of the context.
class ContextImpl : public SaveContext {
 public:
  ContextImpl(std::shared_ptr<SectionStore> store, SaveInfo info)
      : store_(std::move(store)), info_(std::move(info)) {}

  const SaveInfo& info() const override { return info_; }
  SectionHold section(std::string_view name) override { return store_->hold(name); }
  bool has_section(std::string_view name) const override { return store_->has(name); }
  std::vector<std::string> section_names() const override { return store_->names(); }
  int active_holds(std::string_view name) const override { return store_->holds(name); }
  const SectionSchema* schema(std::string_view name) const {
    return info_.section_schemas.find(name);
  }

  // Reads the section through ModelCursor until next() returns false, so the test for trailing
  // bytes runs here too.
  template <class R>
  std::vector<R> read_model(std::string_view name) {
    ModelCursor<R> cursor(section(name), name);
    std::vector<R> out;
    // One r serves the whole loop, so decode_record has to overwrite whatever the previous record
    // left in it.
    R r{};
    while (cursor.next(r)) out.push_back(r);
    return out;
  }

  // Walks the person table and keeps four parallel vectors with one entry per player, in table
  // order. PlayerWalk pairs model records with them by position, so the order and the equal
  // lengths matter.
  const PlayerRecords& player_records() override {
    const std::lock_guard lock(lazy_);
    if (!player_records_) {
      SectionHold db = section(GAME_DB_SECTION);
      PlayerRecords recs;
      recs.layout = pkg().layouts->find_player_layout(schema(GAME_DB_SECTION), info_.build).layout;
      const int64_t body = recs.layout.body_offset;
      const int64_t extent = recs.layout.decode_extent;
      try {
        const auto& persons = person_table(db);
        for (size_t k = 0; k < persons.size(); ++k) {
          const PersonEntry& e = persons[k];
          if (e.tag != TAG_PLAYER && e.tag != TAG_PLAYER_STAFF) continue;
          // The body and its decode extent must end before the trailer: with start 1000, body
          // offset 100 and extent 500, the trailer may begin at 1600 at the earliest. The test for
          // 12 also keeps the read at start - 8 from going below zero.
          if (e.start < 12 ||
              e.start + body + extent > e.end - static_cast<int64_t>(PERSON_TRAILER_BYTES))
            throw CorruptSaveError("player record " + std::to_string(k) +
                                   " is too short for its body");
          // The uid stands both 8 bytes before the record start and at the first bytes of the
          // body. Comparing the two shows whether the layout's body offset fits these bytes.
          const int64_t uid = read_u32(db, static_cast<size_t>(e.start - 8));
          if (read_u32(db, static_cast<size_t>(e.start + body)) != uid)
            throw CorruptSaveError("player body of person " + std::to_string(k) +
                                   " does not carry its uid");
          recs.record_offsets.push_back(e.start + body);
          recs.record_ends.push_back(e.end);
          recs.uids.push_back(uid);
          // The position in the whole person table, not among the players: players at table rows
          // 0, 2 and 5 give 0, 2 and 5 here.
          recs.pindexes.push_back(static_cast<int64_t>(k));
        }
      } catch (const ReadPastEndError& e) {
        // person_table translates its own read errors, so this one covers the uid reads in the
        // loop.
        throw CorruptSaveError(std::string("person table: ") + e.what());
      }
      player_records_ = std::move(recs);
    }
    return *player_records_;
  }

  // Builds the lookup maps over the decoded club list. They hold positions and uids rather than
  // pointers, so moving the finished index into place does not upset them.
  const ClubIndex& club_index() override {
    const std::lock_guard lock(lazy_);
    if (!club_index_) {
      ClubIndex index;
      index.clubs = read_model<ClubRecord>(MODEL_CLUBS);
      for (size_t i = 0; i < index.clubs.size(); ++i) {
        const ClubRecord& c = index.clubs[i];
        // emplace keeps an entry that is already there, so of two records with the same uid the
        // first one wins. The vector below still gets one uid per record and so stays in step with
        // clubs.
        index.club_by_uid.emplace(c.uid, i);
        index.uid_by_club_index.push_back(c.uid);
        for (size_t t = 0; t < c.teams.size(); ++t) {
          // Own and affiliate teams go to separate maps, which lets tactics() prefer a club's own
          // team. The slot is the position in the club's team list, so the third team gets slot 2.
          auto& map = c.teams[t].is_affiliate ? index.affiliate_team_to_club : index.team_to_club;
          map.emplace(c.teams[t].team_id, TeamOwner{c.uid, static_cast<int>(t)});
        }
      }
      club_index_ = std::move(index);
    }
    return *club_index_;
  }

  const NamePools& name_pools() override {
    const std::lock_guard lock(lazy_);
    if (!name_pools_) {
      SectionHold db = section(GAME_DB_SECTION);
      try {
        name_pools_ = parse_name_pools(db);
      } catch (const ReadPastEndError& e) {
        throw CorruptSaveError(std::string("name pools: ") + e.what());
      }
    }
    return *name_pools_;
  }

  // Returns the spans once each has been checked against the length of game_db, so later readers
  // can index with them.
  const std::vector<ClubRecordSpan>& own_club_record_spans() override {
    const std::lock_guard lock(lazy_);
    if (!spans_) {
      std::vector<ClubRecordSpan> spans = read_model<ClubRecordSpan>(MODEL_CLUB_RECORDS);
      const SectionEntry* db = store_->entry(GAME_DB_SECTION);
      // The length comes from the section's entry, so no hold is taken. Without an entry it is 0,
      // and then every span fails below while an empty list still passes.
      const int64_t len = db ? static_cast<int64_t>(db->decoded) : 0;
      // Requires 5 <= start < end <= len. With a length of 1000, the span 5 to 1000 passes, while
      // 4 to 10, 20 to 20 and 990 to 1001 throw.
      for (const auto& s : spans)
        if (s.record_start < 5 || s.record_start >= s.record_end || s.record_end > len)
          throw CorruptSaveError("club record span of club " + std::to_string(s.club_uid) +
                                 " lies outside game_db");
      spans_ = std::move(spans);
    }
    return *spans_;
  }

  // Reads db on the first successful call only; later calls return the kept table whatever view
  // they pass. Callers must therefore pass the bytes of game_db.
  const std::vector<PersonEntry>& person_table(ByteView db) {
    const std::lock_guard lock(lazy_);
    if (!persons_) {
      try {
        persons_ = std::make_shared<const std::vector<PersonEntry>>(
            pkg().player_scan->walk_person_table(db, person_table_offset(db)));
        // The cache entry shares the table with persons_. Dropping that key frees nothing and
        // causes no new walk, and person_table does not put the entry back afterwards.
        cache_.insert_or_assign(std::string(PERSON_TABLE_CACHE_KEY),
                                Entry{std::type_index(typeid(std::vector<PersonEntry>)), persons_});
      } catch (const ReadPastEndError& e) {
        throw CorruptSaveError(std::string("person table: ") + e.what());
      }
    }
    return *persons_;
  }

  // An unknown key is ignored. Whoever still has the shared pointer keeps the value alive after
  // the entry is gone.
  void drop_cached(std::string_view key) override {
    const std::lock_guard lock(lazy_);
    auto it = cache_.find(key);
    if (it != cache_.end()) cache_.erase(it);
  }
  bool is_cached(std::string_view key) const override {
    const std::lock_guard lock(lazy_);
    return cache_.find(key) != cache_.end();
  }

 protected:
  // Looks the key up and, if it is missing, runs the factory with the lock held. The factory may
  // call back into the context on the same thread, while other threads wait until it is done.
  std::shared_ptr<const void> cached_erased(
      std::string_view key, const std::type_info& type,
      const std::function<std::shared_ptr<const void>()>& factory) override {
    const std::lock_guard lock(lazy_);
    if (auto it = cache_.find(key); it != cache_.end()) {
      // The value is stored as a void pointer, so the recorded type is what stops a caller from
      // reading it as something else.
      if (it->second.type != std::type_index(type))
        throw qv::TypeError("cache entry \"" + std::string(key) + "\" holds another type");
      return it->second.value;
    }
    // If the factory throws, nothing is stored and the next request runs it again.
    std::shared_ptr<const void> value = factory();
    // The factory may itself have filled this key; insert_or_assign then lets the outer value
    // replace it, so the cache holds what is returned here.
    cache_.insert_or_assign(std::string(key), Entry{std::type_index(type), value});
    return value;
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<const void> value;
  };
  std::shared_ptr<SectionStore> store_;
  SaveInfo info_;
  // Each index and cache entry is built once, by the first thread to ask;
  // recursive, since building one asks for others.
  mutable std::recursive_mutex lazy_;
  // std::less<> lets find() take a string_view without building a string for each lookup.
  std::map<std::string, Entry, std::less<>> cache_;
  std::optional<PlayerRecords> player_records_;
  std::optional<ClubIndex> club_index_;
  std::optional<NamePools> name_pools_;
  std::optional<std::vector<ClubRecordSpan>> spans_;
  std::shared_ptr<const std::vector<PersonEntry>> persons_;
};

// The walk of the players: the model records, paired with the person
// table's players, their person data decoded from each one's window.
class PlayerWalk {
 public:
  // Keeps a reference to the context's player records and gives the decoder pointers to its name
  // pools and club index, so the context must outlive the walk.
  explicit PlayerWalk(ContextImpl& ctx)
      : model_(ctx.section(MODEL_PLAYERS)),
        db_(ctx.section(GAME_DB_SECTION)),
        records_(ctx.player_records()),
        decoder_(pkg().persons->build_person_block_decoder(
            pkg()
                .staff->find_staff_layouts(ctx.info().section_schemas, ctx.info().build)
                .person_blocks,
            &ctx.name_pools(), &ctx.club_index(), ctx.info().game_date, "save")) {
    const ModelHeader h = read_model_header(model_.bytes(), MODEL_PLAYERS);
    left_ = h.count;
    pos_ = h.first;
    // person() pairs the two lists by position. With 500 model records and 499 table players, the
    // last one would index past the end of the vectors.
    if (h.count != records_.size())
      throw CorruptSaveError("the save lists " + std::to_string(h.count) +
                             " players, its person table " + std::to_string(records_.size()));
  }

  // Decodes the next record with `decode(section, pos)`, which returns the
  // position after it; false at the end.
  template <class Decode>
  bool next_record(Decode&& decode) {
    if (left_ == 0) {
      if (pos_ != model_.size())
        throw CorruptSaveError("section \"model/players\" has bytes after its records");
      return false;
    }
    // The decoder's return value is where the next record starts, so it must cover the whole
    // record even if only some fields were wanted.
    pos_ = decode(model_.bytes(), pos_);
    --left_;
    return true;
  }

  // The person of the record just decoded, whose uid is `uid`.
  std::optional<PersonRecord> person(int64_t uid) {
    // Steps on with each call, so person() must be called exactly once after each record that
    // next_record delivers. A missed call shifts the pairing, and the uid test below then compares
    // different players.
    const size_t i = index_++;
    if (records_.uids[i] != uid)
      throw CorruptSaveError("player " + std::to_string(uid) +
                             " is not the person table's player " +
                             std::to_string(records_.uids[i]));
    // The window runs from the end of the decoded player body to the start of the trailer: body at
    // 1100 with extent 500 gives a start of 1600. player_records() has already made sure that it
    // does not end before it starts.
    const int64_t ws = records_.record_offsets[i] + records_.layout.decode_extent;
    const int64_t we = records_.record_ends[i] - static_cast<int64_t>(PERSON_TRAILER_BYTES);
    return decoder_.decode(db_.bytes(), ws, we);
  }

 private:
  SectionHold model_;
  SectionHold db_;
  const PlayerRecords& records_;
  PersonBlockDecoder decoder_;
  size_t pos_ = 0;
  uint32_t left_ = 0;
  size_t index_ = 0;
};

class PlayerCursor : public Cursor<PlayerRecord> {
 public:
  explicit PlayerCursor(ContextImpl& ctx) : walk_(ctx) {}

  bool next(PlayerRecord& out) override {
    if (!walk_.next_record([&](ByteView b, size_t pos) { return decode_record(b, pos, out); }))
      return false;
    // Has to follow the record decode, which fills the uid that is compared with the person table.
    std::optional<PersonRecord> person = walk_.person(out.uid);
    if (person) {
      out.name = std::move(person->name);
      out.birth_date = person->birth_date;
      out.age = person->age;
      out.nation_id = person->nation_id;
      out.personality = person->personality;
    } else {
      // Callers may pass the same record again and again, so these fields are cleared; otherwise a
      // player without person data would keep the name and age of the one before.
      out.name.reset();
      out.birth_date.reset();
      out.age.reset();
      out.nation_id.reset();
      out.personality.reset();
    }
    return true;
  }

 private:
  PlayerWalk walk_;
};

// The model fields a record to its contract reads.
constexpr size_t TO_CONTRACT_FIELDS = 14;
// Ties the number to the field table: the 14th entry must be the contract. Adding or moving a
// field ahead of it stops the build instead of silently changing where the head decode ends.
static_assert(std::get<TO_CONTRACT_FIELDS - 1>(PLAYER_MODEL_FIELDS).member ==
              &PlayerRecord::contract);

// Like PlayerCursor, but fills only the leading model fields and copies nothing from the person.
// It still calls person() for each record, which keeps the pairing in step and the uid test
// active.
class PlayerToContractCursor : public Cursor<PlayerRecord> {
 public:
  explicit PlayerToContractCursor(ContextImpl& ctx) : walk_(ctx) {}

  bool next(PlayerRecord& out) override {
    if (!walk_.next_record([&](ByteView b, size_t pos) {
          // Must return the start of the next record, not the place where the 14th field ends,
          // because the walk goes on from there.
          return decode_record_head<TO_CONTRACT_FIELDS>(b, pos, out);
        }))
      return false;
    // Decoded for what the decode slot does with it; the person is not kept.
    (void)walk_.person(out.uid);
    return true;
  }

 private:
  PlayerWalk walk_;
};

class SaveImpl : public Save {
 public:
  // The store is shared with the context, so closing it here also affects what the context can
  // read. strict_ goes to the checks and decides how tactics() treats a wrong block count.
  SaveImpl(std::shared_ptr<SectionStore> store, SaveInfo info, bool strict)
      : store_(store), ctx_(store, std::move(info)), strict_(strict) {}
  // close() may have been called before, so the store has to accept being closed twice.
  ~SaveImpl() override { store_->close(); }

  const SaveInfo& info() const override { return ctx_.info(); }
  SaveContext& context() override { return ctx_; }
  void close() override { store_->close(); }

  // The cursor refers to ctx_, so the returned records must not be used after this Save is gone.
  // The player count is compared while the cursor is built, so a mismatch throws here and not
  // during the iteration.
  Records<PlayerRecord> players() override {
    return Records<PlayerRecord>(std::make_unique<PlayerCursor>(ctx_));
  }
  Records<PlayerRecord> players_to_contract() override {
    return Records<PlayerRecord>(std::make_unique<PlayerToContractCursor>(ctx_));
  }

  // Works on a copy of the cached club list, so callers can change what they get without touching
  // the index.
  std::vector<ClubRecord> clubs() override {
    std::vector<ClubRecord> clubs = ctx_.club_index().clubs;
    const auto& spans = ctx_.own_club_record_spans();
    SectionHold db = ctx_.section(GAME_DB_SECTION);
    const Package& p = pkg();
    const ClubLayouts layouts =
        p.layouts->find_club_layouts(ctx_.schema(GAME_DB_SECTION), info().build).layout;
    // Nothing from this call goes into the returned list, but an exception from it keeps clubs()
    // from returning one.
    p.clubs->bind_club_table(db, spans, layouts, info().file_name);
    return clubs;
  }

  StaffTable staff() override {
    const Package& p = pkg();
    const StaffLayouts layouts = p.staff->find_staff_layouts(info().section_schemas, info().build);
    SectionHold db = ctx_.section(GAME_DB_SECTION);
    // The humans section is optional. Its hold lives in this scope so that the view passed to
    // read_staff stays valid; without the section an empty view is passed.
    std::optional<SectionHold> humans;
    if (ctx_.has_section(SECTION_HUMANS)) humans.emplace(ctx_.section(SECTION_HUMANS));
    const NamePools& pools = ctx_.name_pools();
    ctx_.player_records();  // its checks; the walk it makes is the one read here
    const std::vector<PersonEntry>& persons = ctx_.person_table(db);
    const ClubIndex& clubs = ctx_.club_index();
    StaffRead read = p.staff->read_staff(db, humans ? humans->bytes() : ByteView{}, clubs, persons,
                                         pools, info().game_date, layouts, info().file_name);
    const GateBounds bounds = gate_bounds();
    const int64_t len = static_cast<int64_t>(db.size());
    // Both results are computed before enforce_checks runs, so it receives them together.
    p.checks->enforce_checks({p.checks->check_staff(read.stats, bounds, len),
                              p.checks->check_staff_lists(read.stats, bounds, len)},
                             strict_);
    return StaffTable{std::move(read.rows)};
  }

  // read_staff makes its own default GateBounds for the year test, so bounds changed only here
  // would not reach it.
  GateBounds gate_bounds() const override { return GateBounds{}; }

  std::vector<CompetitionRecord> competitions() override {
    return ctx_.read_model<CompetitionRecord>(MODEL_COMPETITIONS);
  }
  std::vector<NationRecord> nations() override {
    return ctx_.read_model<NationRecord>(MODEL_NATIONS);
  }
  std::vector<LeagueTable> league_tables() override {
    return ctx_.read_model<LeagueTable>(MODEL_LEAGUE_TABLES);
  }
  std::vector<Fixture> fixtures() override { return ctx_.read_model<Fixture>(MODEL_FIXTURES); }
  // This cursor owns its hold and does not refer to ctx_, unlike the ones for players. Rows are
  // decoded one at a time as the caller asks for them.
  Records<SeasonStatsRow> player_season_stats() override {
    return Records<SeasonStatsRow>(std::make_unique<ModelCursor<SeasonStatsRow>>(
        ctx_.section(MODEL_SEASON_STATS), MODEL_SEASON_STATS));
  }
  Records<SeasonHistoryRow> player_season_history() override {
    return Records<SeasonHistoryRow>(std::make_unique<ModelCursor<SeasonHistoryRow>>(
        ctx_.section(MODEL_SEASON_HISTORY), MODEL_SEASON_HISTORY));
  }
  std::vector<InjuryRecord> injuries() override {
    return ctx_.read_model<InjuryRecord>(MODEL_INJURIES);
  }
  std::vector<ManagedClub> managed_clubs() override {
    return ctx_.read_model<ManagedClub>(MODEL_MANAGED_CLUBS);
  }

  // Returns one record for each stored block that decodes and whose team belongs to a known club.
  // A save without a tactics section gives an empty list.
  std::vector<TacticRecord> tactics() override {
    if (!ctx_.has_section(SECTION_TACTICS)) return {};
    const Package& p = pkg();
    const ClubIndex& clubs = ctx_.club_index();
    std::vector<int64_t> team_ids;
    const auto managed = managed_clubs();
    // Only the first managed club supplies team ids, in slot order. With no managed club, or one
    // that the index does not know, the list stays empty and the walk still runs.
    if (!managed.empty())
      if (const ClubRecord* c = clubs.club(managed.front().club_uid))
        for (const auto& t : c->teams) team_ids.push_back(t.team_id);
    SectionHold section = ctx_.section(SECTION_TACTICS);
    const TacticsLayout layout =
        p.layouts->find_tactics_layout(ctx_.schema(SECTION_TACTICS), info().build).layout;
    const TacticWalk walk = p.save->walk_tactic_blocks(section, team_ids, layout, info().file_name);
    // If the header declares 12 blocks and 10 are stored, a strict open throws; otherwise a
    // warning is issued and the 10 stored blocks are used.
    if (walk.counts.header_blocks != walk.counts.stored_blocks) {
      const std::string text = info().file_name + ": the tactics header declares " +
                               std::to_string(walk.counts.header_blocks) +
                               " blocks, the section stores " +
                               std::to_string(walk.counts.stored_blocks);
      if (strict_)
        throw ReaderCheckError(text,
                               {CheckResult{"tactics", {{"tactic_block_count", true, false}}}});
      qv::warn(text);
    }
    std::vector<TacticRecord> out;
    for (const auto& block : walk.blocks) {
      std::optional<TacticRecord> t = decode_tactic_block(section, block, layout);
      if (!t) continue;
      auto owner = clubs.team_to_club.find(block.team_id);
      if (owner == clubs.team_to_club.end()) {
        // Affiliate teams are tried second, so an id found in both maps goes to the club that has
        // it as its own team. A team in neither map has no club to name, and its block is dropped.
        owner = clubs.affiliate_team_to_club.find(block.team_id);
        if (owner == clubs.affiliate_team_to_club.end()) continue;
      }
      t->club_uid = owner->second.club_uid;
      t->team_slot = owner->second.team_slot;
      out.push_back(std::move(*t));
    }
    return out;
  }

  // Gives one record per stadium row, not per club, so a club that owns two stadiums appears
  // twice.
  std::vector<FacilityRecord> facilities() override {
    const Package& p = pkg();
    SectionHold db = ctx_.section(GAME_DB_SECTION);
    const StadiumLayout layout =
        p.layouts->find_stadium_layout(ctx_.schema(GAME_DB_SECTION), info().build).layout;
    const StadiumIndex index = p.context->read_stadium_index(db, layout, info().file_name);
    std::vector<FacilityRecord> out;
    for (const auto& row : index.rows) {
      FacilityRecord f;
      f.club_uid = row.owner_club_uid;
      f.corporate_facilities =
          coded(row.corporate_facilities, facilities_label(row.corporate_facilities));
      f.stadium_uid = row.uid;
      f.capacity = row.capacity;
      out.push_back(std::move(f));
    }
    return out;
  }

  // Reads the ledger of the clubs and returns its rows after the checks have run on its
  // statistics.
  std::vector<FinanceRow> finances() override {
    const Package& p = pkg();
    const FinanceLayouts layouts =
        p.finances->find_finance_layouts(ctx_.schema(GAME_DB_SECTION), info().build);
    const bool managed = !managed_clubs().empty();
    SectionHold db = ctx_.section(GAME_DB_SECTION);
    ClubLedger ledger = p.finances->read_club_ledger(
        db, ctx_.club_index(), ctx_.own_club_record_spans(), info().game_date, layouts, managed);
    p.checks->enforce_checks(
        {p.checks->check_finances(ledger.stats, gate_bounds(), static_cast<int64_t>(db.size()))},
        strict_);
    // rows is a member of a local object, so without std::move the return would copy it.
    return std::move(ledger.rows);
  }

 private:
  std::shared_ptr<SectionStore> store_;
  ContextImpl ctx_;
  bool strict_;
};

// Parses the container header, fills the save info from it and then builds the store. Collections
// are decoded later, when they are asked for.
std::unique_ptr<Save> open_file(std::shared_ptr<FileBytes> file, std::string file_name,
                                const OpenOptions& options) {
  ParsedHeader h = parse_container(file->bytes(), options);
  SaveInfo info;
  info.build = h.build;
  info.known_build = build_is_tested(h.build);
  info.section_schemas = h.schemas;
  info.file_name = std::move(file_name);
  info.format_version = h.format_version;
  const Package& p = pkg();
  const SummaryLayout layout = p.layouts->find_summary_layout(h.build).layout;
  try {
    // A summary without a clock still opens, with the date and time slot left at their defaults.
    // Only a read past the end of the block turns into an error.
    if (auto clock = p.version->read_summary_clock(ByteView(h.summary), layout, h.build)) {
      info.game_date = clock->date;
      info.time_slot = clock->time_slot;
    }
  } catch (const ReadPastEndError& e) {
    throw CorruptSaveError(std::string("summary block: ") + e.what());
  }
  // Moves the sections out of the header, so whatever else is needed from h has to be read before
  // this.
  auto store = std::make_shared<SectionStore>(std::move(file), std::move(h.sections),
                                              options.max_section_bytes);
  return std::make_unique<SaveImpl>(std::move(store), std::move(info), options.strict);
}

}  // namespace

// Only the last part of the path is kept as the file name: "saves/a.sav" shows up in messages as
// "a.sav".
std::unique_ptr<Save> open_path(const std::string& path, const OpenOptions& options) {
  return open_file(read_file(path), std::filesystem::path(path).filename().string(), options);
}

// The name serves as a label and is not used to open anything, so it need not belong to a real
// file.
std::unique_ptr<Save> open_bytes(std::vector<uint8_t> bytes, std::string file_name,
                                 const OpenOptions& options) {
  return open_file(own_bytes(std::move(bytes)), std::move(file_name), options);
}

}  // namespace gamesave::detail
