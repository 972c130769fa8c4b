/*
 * Works out what changed for a club's players and for followed ones between the active snapshot
 * and the career's previous one. since_last_load finds the previous file in the catalog and
 * gathers the followed uids, since reads both snapshots into maps keyed by uid, and diff turns the
 * maps into a sorted list of items. The catalog lock is given up before the snapshots are
 * compared. Having no earlier snapshot, or no file for it, is a reply without items and not an
 * error.
 */
#include "host/userdata/changes.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "common/utf8.hpp"
#include "host/base/add_months.hpp"
#include "host/base/fragments.hpp"
#include "host/clubs/helpers.hpp"
#include "host/core/connection.hpp"
#include "host/core/or_null.hpp"
#include "host/core/state.hpp"
#include "host/core/white_space.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::changes {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr std::string_view CLUB_NOT_FOUND = "That club is not in this snapshot";

namespace {

// The first white-space separated token, upper case (position codes are ASCII).
std::optional<std::string> first_position(const std::optional<std::string>& positions) {
  if (!positions) return std::nullopt;
  std::string_view rest = text::trim_white_space(*positions);
  if (rest.empty()) return std::nullopt;
  // Walks by code point so that white space beyond ASCII also ends the token. Bytes that do not
  // decode stay part of it, and step.size moves past them. " dm st" gives "DM".
  size_t end = 0;
  while (end < rest.size()) {
    const qv::utf8::Step step = qv::utf8::next(rest, end);
    if (step.ok && text::is_white_space(step.code_point)) break;
    end += step.size;
  }
  std::string token(rest.substr(0, end));
  for (char& c : token)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return token;
}

// The search's half-star rating (1 to 10) of an ability value.
int half_stars(int64_t v) {
  // Negative values are first mapped onto the positive scale: down to -10 by the steep formula, so
  // -5 becomes 85, and below that by the flat one, so -95 becomes 175.
  if (v < 0) v = -v <= 10 ? 20 * -v - 15 : 2 * -v - 15;
  // Starts at 1 for a value below the first step and gains one for each step reached.
  int rating = 1;
  for (int step : stars::HALF_STAR_STEPS)
    if (v >= step) ++rating;
  return rating;
}

int kind_rank(const std::string& kind) {
  // The order of this list is the order of the items in the reply. A kind that diff adds but this
  // list lacks gets 99 and sorts behind "left".
  static constexpr std::string_view KINDS[] = {"ability", "ready",  "youth", "contract", "renewed",
                                               "injury",  "listed", "moved", "joined",   "left"};
  for (size_t i = 0; i < std::size(KINDS); ++i)
    if (KINDS[i] == kind) return static_cast<int>(i);
  return 99;
}

std::string uid_json(const std::vector<std::string>& uids) {
  // The replace handler puts a substitute character for invalid UTF-8, where the default handler
  // would throw.
  return Json(uids).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void to_json(Json& out, const ChangeItem& item) {
  out = Json::object();
  // The same keys are written for every kind of item, whether or not the kind makes use of them.
  out["kind"] = item.kind;
  out["scope"] = item.scope;
  out["uid"] = item.uid;
  out["name"] = or_null(item.name);
  out["age"] = or_null(item.age);
  out["position"] = or_null(item.position);
  out["caBefore"] = or_null(item.ca_before);
  out["caAfter"] = or_null(item.ca_after);
  out["pa"] = or_null(item.pa);
  out["valueBefore"] = or_null(item.value_before);
  out["valueAfter"] = or_null(item.value_after);
  out["clubBefore"] = or_null(item.club_before);
  out["clubAfter"] = or_null(item.club_after);
  out["injury"] = or_null(item.injury);
  out["until"] = or_null(item.until);
  out["contractEnd"] = or_null(item.contract_end);
  out["level"] = or_null(item.level);
}

void to_json(Json& out, const Changes& changes) {
  out = Json::object();
  out["previousDate"] = or_null(changes.previous_date);
  out["currentDate"] = or_null(changes.current_date);
  out["items"] = Json::array();
  for (const ChangeItem& item : changes.items) out["items"].push_back(Json(item));
}

// Gives the eleven positions without any starter ability. starter_levels then finds no level, so
// diff makes no "ready" items with this provider.
ClubEleven standin_eleven() {
  return [](qv::sqlite::Connection& snapshot,
            const std::string& club_uid) -> Result<std::vector<XiSlot>> {
    return capture([&]() -> Result<std::vector<XiSlot>> {
      auto stmt = snapshot.prepare("SELECT 1 FROM clubs WHERE uid = ?1");
      stmt.bind(1, club_uid);
      if (!stmt.step()) return AppError::coded(codes::NOT_FOUND, std::string(CLUB_NOT_FOUND));
      std::vector<XiSlot> eleven;
      for (const char* position :
           {"gk", "dr", "dc", "dc", "dl", "mr", "mc", "mc", "ml", "st", "st"})
        eleven.push_back({position, std::nullopt});
      return eleven;
    });
  };
}

// Maps a position group to the ability of its weakest starter: two centre-backs at 130 and 118
// give 118. Slots without an ability or with a position outside the groups are passed over, so a
// group can be absent and callers have to look it up with find.
StarterLevels starter_levels(const std::vector<XiSlot>& eleven) {
  StarterLevels levels;
  for (const XiSlot& slot : eleven) {
    if (!slot.starter_ca) continue;
    const std::optional<size_t> group = squad::group_of(slot.position);
    if (!group) continue;
    // emplace leaves an existing entry alone and reports it through fresh, and then the lower of
    // the two values is kept.
    auto [at, fresh] = levels.emplace(*group, *slot.starter_ca);
    if (!fresh) at->second = std::min(at->second, *slot.starter_ca);
  }
  return levels;
}

// Reads the club's own players, those it has out on loan, and whichever of the given uids the
// snapshot holds. A uid without a row is simply absent from the map, and diff takes that as the
// player not being in the snapshot.
Result<SnapMap> read(qv::sqlite::Connection& snapshot, const std::string& club_uid,
                     const std::string& uids_json) {
  return capture([&] {
    auto stmt = snapshot.prepare(
        "SELECT uid, name, age, club_uid, club_name, club_uid = ?1 OR (loan_parent_uid = ?1 AND "
        "on_loan = 1), ca, pa, (CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state "
        "= 'ok' THEN value ELSE value_estimate END),\n"
        "                contract_end, injury_until, injury_name, coalesce(transfer_listed, 0), "
        "natural_positions\n"
        "         FROM players\n"
        "         WHERE club_uid = ?1 OR (loan_parent_uid = ?1 AND on_loan = 1) OR uid IN "
        "(SELECT value FROM json_each(?2))");
    stmt.bind(1, club_uid).bind(2, uids_json);
    SnapMap out;
    while (stmt.step()) {
      Snap s;
      s.name = stmt.column_opt_text(1);
      s.age = stmt.column_opt_int(2);
      s.club_uid = stmt.column_opt_text(3);
      s.club_name = stmt.column_opt_text(4);
      // A player without a club makes the SQL comparison null unless the loan half is true; null
      // counts as not own.
      s.own = stmt.column_opt_int(5).value_or(0) != 0;
      s.ca = stmt.column_opt_int(6);
      s.pa = stmt.column_opt_int(7);
      s.value = stmt.column_opt_int(8);
      s.contract_end = stmt.column_opt_text(9);
      s.injury_until = stmt.column_opt_text(10);
      s.injury_name = stmt.column_opt_text(11);
      s.listed = stmt.column_int(12) != 0;
      s.position = first_position(stmt.column_opt_text(13));
      out.emplace(stmt.column_text(0), std::move(s));
    }
    return out;
  });
}

// A uid found in one map alone is taken as a player who entered or left the game's data, so both
// maps must already have been searched for every own and followed uid. since does that with its
// three reads.
std::vector<ChangeItem> diff(const SnapMap& current, const SnapMap& previous,
                             const std::set<std::string>& listed, const std::string& current_date,
                             const std::string& previous_date, const StarterLevels& levels) {
  // Dates are compared as text throughout, which needs a fixed-width form with the year first. If
  // a limit cannot be worked out, no "contract" items are made, while "renewed" still works.
  const std::optional<std::string> current_limit = query::add_months(current_date, 6);
  const std::optional<std::string> previous_limit = query::add_months(previous_date, 6);

  // The set visits uids in text order, and the stable sort at the end keeps that order for ties,
  // so equal input gives equal output.
  std::set<std::string> uids;
  for (const auto& [uid, snap] : current) uids.insert(uid);
  for (const auto& [uid, snap] : previous) uids.insert(uid);

  std::vector<ChangeItem> items;
  for (const std::string& uid : uids) {
    auto c = current.find(uid);
    auto p = previous.find(uid);
    const Snap* cur = c == current.end() ? nullptr : &c->second;
    const Snap* prev = p == previous.end() ? nullptr : &p->second;
    const bool in_list = listed.count(uid) != 0;
    std::string scope;
    // Being own in either snapshot wins over being followed, so a squad player who is also on a
    // list gets one scope and no second set of items.
    if ((cur && cur->own) || (prev && prev->own))
      scope = "squad";
    else if (in_list)
      scope = "shortlist";
    else
      continue;

    // The current snapshot describes the player where it has him; the previous one serves for
    // those who are gone.
    const Snap& source = cur ? *cur : *prev;
    ChangeItem base;
    base.scope = scope;
    base.uid = uid;
    base.name = source.name;
    base.age = source.age;
    base.position = source.position;
    base.pa = source.pa;
    if (prev) {
      base.ca_before = prev->ca;
      base.value_before = prev->value;
      base.club_before = prev->club_name;
    }
    if (cur) {
      base.ca_after = cur->ca;
      base.value_after = cur->value;
      base.club_after = cur->club_name;
      base.injury = cur->injury_name;
      base.until = cur->injury_until;
      base.contract_end = cur->contract_end;
    }
    auto add = [&](const char* kind, std::optional<int64_t> level = std::nullopt) {
      ChangeItem item = base;
      item.kind = kind;
      item.level = level;
      items.push_back(std::move(item));
    };

    if (!cur) {
      // A followed player of another club who is gone from the snapshot gives no item.
      if (prev->own) add("left");
      continue;
    }
    if (!prev) {
      // Without a known age a newcomer counts as "joined"; 16 still counts as "youth".
      if (cur->own) add(cur->age && *cur->age <= 16 ? "youth" : "joined");
      continue;
    }

    // At most one of these applies. A player loaned out is own in both snapshots and so gives
    // neither "joined" nor "left".
    if (cur->own && !prev->own)
      add("joined");
    else if (prev->own && !cur->own)
      add("left");
    else if (scope == "shortlist" && cur->club_uid != prev->club_uid)
      add("moved");

    if (cur->ca && prev->ca) {
      // A fifth of the old value is enough, up or down: 1,000,000 to 1,200,000 counts. An old
      // value of 0 is ruled out first because it is the divisor. The check sits inside the ability
      // test, so a value move without both abilities gives nothing.
      const bool value_move = scope == "shortlist" && cur->value && prev->value &&
                              *prev->value > 0 &&
                              std::abs(static_cast<double>(*cur->value - *prev->value)) /
                                      static_cast<double>(*prev->value) >=
                                  0.2;
      bool ready = false;
      if (cur->own && cur->age && *cur->age <= 21 && cur->position) {
        const std::optional<size_t> group = squad::group_of(*cur->position);
        auto level = group ? levels.find(*group) : levels.end();
        if (level != levels.end()) {
          // With a weakest starter of 120 the threshold is 105. Going from 103 to 106 crosses it
          // and gives the item; going on from 106 to 108 at the next load does not repeat it.
          const int64_t threshold = level->second - 15;
          if (*prev->ca < threshold && *cur->ca >= threshold) {
            add("ready", threshold);
            ready = true;
          }
        }
      }
      // A "ready" item stands in for "ability", so the same rise is not told twice. A change of
      // one point is enough when it crosses a half-star step.
      if (!ready && (std::abs(*cur->ca - *prev->ca) >= 3 || value_move ||
                     half_stars(*cur->ca) != half_stars(*prev->ca)))
        add("ability");
    }

    if (cur->own) {
      // A later end is a renewal. Otherwise the item appears when the end has come inside six
      // months since the last load: an end of 2027-06-30 lies outside the limit 2027-01-01 of
      // 2026-07-01 but inside the limit 2027-08-01 of 2027-02-01. At the load after that the old
      // end is already inside, and nothing is added.
      if (cur->contract_end && prev->contract_end) {
        if (*cur->contract_end > *prev->contract_end)
          add("renewed");
        else if (current_limit && previous_limit && *cur->contract_end <= *current_limit &&
                 *prev->contract_end > *previous_limit)
          add("contract");
      }
      // An injury is current while its end lies after the snapshot's own date. One that was
      // current before is reported again if its name differs, not if just its end has moved.
      const bool injured_before = prev->injury_until && *prev->injury_until > previous_date;
      if (cur->injury_until && *cur->injury_until > current_date &&
          (!injured_before || cur->injury_name != prev->injury_name))
        add("injury");
    }

    // The last condition leaves out a player who was own before, has left and is not followed: his
    // scope is "squad", but his listing is another club's matter.
    if (cur->listed && !prev->listed && (cur->own || in_list)) add("listed");
  }

  // Sorts by kind, then squad before shortlist, then larger ability change, then higher pa with
  // unknown pa last.
  std::stable_sort(items.begin(), items.end(), [](const ChangeItem& a, const ChangeItem& b) {
    const int ra = kind_rank(a.kind), rb = kind_rank(b.kind);
    if (ra != rb) return ra < rb;
    const bool sa = a.scope == "squad", sb = b.scope == "squad";
    if (sa != sb) return sa;
    // An unknown ability counts as 0, so a newcomer without an earlier row ranks by his full
    // ability.
    const int64_t da = std::abs(a.ca_before.value_or(0) - a.ca_after.value_or(0));
    const int64_t db = std::abs(b.ca_before.value_or(0) - b.ca_after.value_or(0));
    if (da != db) return da > db;
    if (a.pa.has_value() != b.pa.has_value()) return a.pa.has_value();
    if (a.pa && *a.pa != *b.pa) return *a.pa > *b.pa;
    return false;
  });
  return items;
}

Result<std::vector<ChangeItem>> since(qv::sqlite::Connection& active, const fs::path& previous_file,
                                      const std::string& previous_date, const std::string& club_uid,
                                      const std::string& listed_json, const ClubEleven& eleven) {
  Result<qv::sqlite::Connection> opened = open_snapshot_read_only(previous_file);
  if (!opened) return std::move(opened).error();
  qv::sqlite::Connection& prev_db = *opened;

  Result<std::vector<ChangeItem>> out = capture([&]() -> Result<std::vector<ChangeItem>> {
    auto date = active.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (!date.step() || date.is_null(0))
      throw qv::sqlite::SqliteError("the active snapshot has no game date");
    const std::string current_date = date.column_text(0);

    // The vector keeps the order of first appearance for the queries; the set drops repeats and
    // serves diff's lookups.
    std::vector<std::string> listed_order;
    std::set<std::string> listed;
    try {
      for (const auto& uid : nlohmann::json::parse(listed_json))
        if (uid.is_string() && listed.insert(uid.get<std::string>()).second)
          listed_order.push_back(uid.get<std::string>());
    } catch (const nlohmann::json::exception&) {
      listed.clear();
      listed_order.clear();
    }
    // Own uids may repeat followed ones. They end up in an IN list, where a repeat changes
    // nothing.
    auto with_own = [&](const SnapMap& map) {
      std::vector<std::string> uids = listed_order;
      for (const auto& [uid, snap] : map)
        if (snap.own) uids.push_back(uid);
      return uid_json(uids);
    };

    // Three reads, each built on the one before. The first finds who was own or followed, the
    // second looks those up today together with today's squad, and the third finds where today's
    // squad was before. Without the third, a 16-year-old signed from another club would have no
    // earlier row and be reported as "youth".
    Result<SnapMap> previous = read(prev_db, club_uid, listed_json);
    if (!previous) return std::move(previous).error();
    Result<SnapMap> current = read(active, club_uid, with_own(*previous));
    if (!current) return std::move(current).error();
    Result<SnapMap> extra = read(prev_db, club_uid, with_own(*current));
    if (!extra) return std::move(extra).error();
    // emplace does not overwrite, so players from the first read keep their entries and the newly
    // found ones are added.
    for (auto& [uid, snap] : *extra) previous->emplace(uid, std::move(snap));

    // The levels come from the active snapshot, so both abilities of a player are measured against
    // today's starters.
    Result<std::vector<XiSlot>> xi = eleven(active, club_uid);
    if (!xi) return std::move(xi).error();
    return diff(*current, *previous, listed, current_date, previous_date, starter_levels(*xi));
  });
  (void)capture([&] { prev_db.close(); });
  // The previous snapshot is closed by now, and an error in closing it is dropped because the
  // answer is already worked out.
  return out;
}

namespace {

struct Previous {
  std::string file;
  std::string game_date;
};

}  // namespace

Result<Changes> since_last_load(AppState& state, const std::string& club_uid,
                                const ClubEleven& eleven) {
  Result<userdata::UserSets> sets = userdata::user_sets_for(state, std::nullopt);
  if (!sets) return std::move(sets).error();

  Changes reply;
  std::optional<Previous> previous;
  {
    auto catalog = state.catalog.lock();
    Result<std::optional<catalog::SnapshotInfo>> row = userdata::active_row(*catalog);
    if (!row) return std::move(row).error();
    if (!*row) return AppError::coded(codes::NO_SNAPSHOT, std::string(ACTIVE_MISSING_MESSAGE));
    const catalog::SnapshotInfo& info = **row;
    reply.current_date = info.game_date;
    // A snapshot without a career or a date cannot be placed in time, so the reply keeps the
    // current date alone.
    if (info.career_id && info.game_date) {
      Result<std::optional<Previous>> found = capture([&]() -> std::optional<Previous> {
        // Takes the nearest earlier game date in the career, not the latest import, so loading an
        // older save still compares it with what came before it. Of two snapshots with the same
        // date the one imported last wins.
        auto stmt = catalog->prepare(
            "SELECT file, game_date FROM snapshots WHERE career_id = ?1 AND game_date < ?2 AND id "
            "<> ?3\n"
            "                 ORDER BY game_date DESC, imported_at DESC LIMIT 1");
        stmt.bind(1, *info.career_id).bind(2, *info.game_date).bind(3, info.id);
        if (!stmt.step()) return std::nullopt;
        // These views point into the statement's row, so the text is copied into Previous before
        // the statement ends.
        const std::optional<std::string_view> file = stmt.column_text_or_null(0);
        const std::optional<std::string_view> date = stmt.column_text_or_null(1);
        if (!file || !date) throw qv::sqlite::SqliteError("a snapshots row has no file or date");
        return Previous{std::string(*file), std::string(*date)};
      });
      if (!found) return std::move(found).error();
      previous = std::move(*found);
    }
  }

  if (!previous) return reply;
  const fs::path previous_file = state.paths.snapshots / previous->file;
  // With an error code the status call does not throw, and a file whose status cannot be read
  // counts as missing.
  std::error_code ec;
  if (!fs::exists(fs::status(previous_file, ec))) return reply;  // pruned: nothing to compare

  // The user's lists and the save's own shortlist are put together here; repeats between them are
  // dropped in since.
  std::vector<std::string> followed;
  try {
    for (const auto& uid : nlohmann::json::parse(sets->shortlisted_uids))
      if (uid.is_string()) followed.push_back(uid.get<std::string>());
  } catch (const nlohmann::json::exception&) {
    followed.clear();
  }

  return state.with_active([&](ActiveSnapshot& active) -> Result<Changes> {
    Result<void> in_game = capture([&] {
      auto stmt = active.connection.prepare("SELECT DISTINCT player_uid FROM fm_shortlist");
      while (stmt.step())
        if (stmt.column_type(0) == qv::sqlite::ValueType::Text)
          followed.push_back(stmt.column_text(0));
    });
    (void)in_game;  // no such table (or an unreadable row): fewer followed players
    Result<std::vector<ChangeItem>> items =
        since(active.connection, previous_file, previous->game_date, club_uid, uid_json(followed),
              eleven);
    if (!items) return std::move(items).error();
    // Set once the comparison has succeeded, so a previous date in the reply means that the two
    // snapshots were really compared, even when items is empty.
    reply.previous_date = previous->game_date;
    reply.items = std::move(*items);
    return reply;
  });
}

}  // namespace qv::host::changes
