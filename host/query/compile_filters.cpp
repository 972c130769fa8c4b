/*
 * Turns a search's filters into SQL conditions joined by AND, together with the values for their
 * question marks. compile_filters walks the filters in numbered steps; a step checks its values,
 * returns a refusal at once when they make no sense, and otherwise hands its condition and values
 * to a Builder. The markers are anonymous, so values must be added in the order in which their
 * markers appear in the joined text. The gender condition is added first and may be rewritten in
 * place at the end, once the other filters are known. compiles_to compiles another set of filters
 * and compares text and values with an earlier result.
 */
#include "host/query/compile_filters.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/base/add_months.hpp"
#include "host/base/fragments.hpp"
#include "host/base/like_pattern.hpp"
#include "host/base/roles_attributes.hpp"
#include "host/base/search_key.hpp"
#include "host/core/white_space.hpp"
#include "host/query/approach.hpp"
#include "host/query/building_blocks.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/search_text.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::query {

namespace {

constexpr std::string_view NAME_INDEX = "players_name_key";
// Used only when the positions filter names no rating of its own; the role step takes its
// positions from role_positions_sql and does not read this.
constexpr uint32_t DEFAULT_POSITION_RATING = 15;

AppError invalid(std::string message) {
  return AppError::coded(codes::INVALID_QUERY, std::move(message));
}

std::string_view trim(std::string_view text) {
  return text::trim_white_space(text);
}

// A JSON array of the integers, without spaces.
std::string json_integers(const std::vector<int64_t>& values) {
  // An empty vector gives "[]", which json_each reads as no rows, so the condition then finds
  // nobody by name instead of failing.
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "]";
}

// SQLite refuses a statement whose INDEXED BY names a missing index, so the name step asks here
// first. A database error counts as no index, and the condition is then written without the
// clause.
bool has_name_index(qv::sqlite::Connection& db) {
  try {
    qv::sqlite::Statement stmt =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    stmt.bind(1, NAME_INDEX);
    return stmt.step();
  } catch (const qv::sqlite::SqliteError&) {
    return false;
  }
}

// The list's own constant equal to `key`, or nothing.
template <size_t N>
std::optional<std::string_view> find_in(const std::array<std::string_view, N>& list,
                                        std::string_view key) {
  // Returns the list's element and not `key`: the result views the list's own storage and stays
  // valid when `key` pointed into a temporary string, as it does in position_code.
  auto it = std::find(list.begin(), list.end(), key);
  if (it == list.end()) return std::nullopt;
  return *it;
}

// A positions entry trimmed and lower-cased (ASCII), with the two short forms
// read as their codes; the code's constant, or nothing.
std::optional<std::string_view> position_code(std::string_view entry) {
  // " ST " becomes "st" and then "stc"; "dmc" with a tab behind it becomes "dm". The short forms
  // are compared after trimming and lower-casing, so those two steps have to come first.
  std::string code(trim(entry));
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (code == "st") code = "stc";
  if (code == "dmc") code = "dm";
  return find_in(POSITION_CODES, code);
}

// An absent bound becomes SQL NULL, which the statistic condition's "? IS NULL OR" reads as no
// limit on that side.
SqlValue optional_real(const std::optional<double>& value) {
  return value ? SqlValue(*value) : SqlValue(nullptr);
}

// The conditions and their values as the steps add them.
class Builder {
 public:
  // For a condition without markers, or one whose values follow through add_value, one call per
  // marker, before the next condition is added.
  void add(std::string condition) { conditions_.push_back(std::move(condition)); }
  template <class... V>
  void add(std::string condition, V&&... values) {
    // The fold below appends the values from left to right, so the arguments must stand in marker
    // order.
    conditions_.push_back(std::move(condition));
    (params_.emplace_back(std::forward<V>(values)), ...);
  }
  void add_value(SqlValue value) { params_.push_back(std::move(value)); }
  void add(const stats::SqlCondition& condition) {
    conditions_.push_back(condition.sql);
    params_.insert(params_.end(), condition.values.begin(), condition.values.end());
  }
  // Read just before an add, this is the index the new condition will get.
  size_t size() const { return conditions_.size(); }
  std::string& at(size_t index) { return conditions_[index]; }

  // Callable only on an rvalue, because it moves the values out and leaves the builder spent.
  Compiled finish(bool ca_selective, bool pa_selective, bool costly) && {
    Compiled out;
    // The join puts a bare AND between conditions, so a condition with an OR at its top level must
    // bring its own parentheses. Without conditions "1" keeps the WHERE clause valid and true for
    // every row.
    out.where_sql = conditions_.empty() ? "1" : fmt::format("{}", fmt::join(conditions_, " AND "));
    out.params = std::move(params_);
    out.ca_selective = ca_selective;
    out.pa_selective = pa_selective;
    out.costly_filters = costly;
    return out;
  }

 private:
  std::vector<std::string> conditions_;
  std::vector<SqlValue> params_;
};

int64_t whole(uint32_t value) {
  return static_cast<int64_t>(value);
}

// Holds views and references into the filters and the local age text, so it must not outlive the
// loop that builds it.
struct Bounds {
  std::string_view column;  // the name the refusal uses
  std::string_view sql;     // the column as written
  const std::optional<uint32_t>& min;
  const std::optional<uint32_t>& max;
};

}  // namespace

// The first refusal returns, so moving a step changes which message a search with two bad filters
// gets, as well as the text of the condition.
Result<Compiled> compile_filters(qv::sqlite::Connection& db, const PlayerFilters& f,
                                 std::optional<std::string_view> game_date,
                                 const std::optional<interest::Target>& target,
                                 const userdata::UserSets& sets, const FilterSources& sources) {
  const bool ca_selective = f.ca_min && *f.ca_min >= 100;
  // A wonderkid rule counts too, because its step adds a "pa >= ?" of its own.
  const bool pa_selective =
      (f.pa_min && *f.pa_min >= 120) || (f.wonderkids && f.wonderkids->min_pa >= 120);
  // A CA change counts even without a minimum, although it then adds no condition; a role counts
  // only with a score.
  const bool costly = f.interest || f.ca_change || (f.role && f.role->min_score);
  // Under the plan hint the ability conditions choose the index: a unary
  // plus keeps SQLite from using one on age or on a position column.
  const std::string_view hint = (ca_selective || pa_selective) ? "+" : "";
  // An age range is wide next to a nation or a position, whose indexes (or
  // the order's) serve better than the age index.
  const bool age_hint = !hint.empty() || !f.positions.empty() || !f.nations.empty();
  // Shared by the age range and the wonderkid rule, so that neither brings the age index back when
  // the other avoids it.
  const std::string age = age_hint ? "+age" : "age";

  Builder b;
  // An index and not a reference, because later adds can move the builder's strings.
  std::optional<size_t> gender_at;
  // Kept past the gender step because the top performers step is handed it; empty when all genders
  // are searched.
  std::optional<std::string> gender_name;

  // 1. Gender.
  if (f.gender != Gender::All) {
    gender_name = std::string(name_of(f.gender));
    gender_at = b.size();
    b.add("gender = ?", *gender_name);
  }

  // 2. Name: the player's own folded name, or his club's.
  std::optional<Compiled::NameMatches> name_matches;
  // Text of white space alone trims to nothing and adds no condition. The view is read again at
  // the end, when the gender hint is decided.
  const std::string_view text = f.text ? trim(*f.text) : std::string_view();
  if (!text.empty()) {
    std::string pattern = like_contains(search_key(text));
    // Tested before the paths divide, so a text is refused alike whether the names are kept in
    // memory or read by SQL.
    if (std::optional<AppError> refused = refuse_long_pattern(db, pattern)) return *refused;
    if (sources.name_found && sources.name_found->text == text) {
      name_matches = sources.name_found;
    } else if (sources.names_kept) {
      // When this gives nothing, name_matches stays empty and the SQL branch below takes over.
      if (std::optional<std::vector<int64_t>> matched =
              matching_rowids(*sources.names_kept, pattern))
        name_matches = Compiled::NameMatches{std::string(text), std::move(*matched),
                                             kept_clubs_matching(*sources.names_kept, text)};
    }
    // Both branches bind two values, first what finds the names and then the clubs' JSON list.
    // UNION drops duplicates, so a player found by name and by club counts once.
    if (name_matches) {
      b.add(
          "rowid IN (SELECT value FROM json_each(?)\n"
          "        UNION SELECT rowid FROM players WHERE club_uid IN "
          "(SELECT value FROM json_each(?)))",
          json_integers(name_matches->rowids), name_matches->club_uids);
    } else {
      const std::string index = has_name_index(db) ? fmt::format(" INDEXED BY {}", NAME_INDEX) : "";
      b.add(fmt::format("rowid IN (SELECT rowid FROM players{} WHERE name_key LIKE ? ESCAPE '\\'\n"
                        "        UNION SELECT rowid FROM players WHERE club_uid IN "
                        "(SELECT value FROM json_each(?)))",
                        index),
            std::move(pattern), clubs_matching(db, text));
    }
  }

  // 3. Outlook.
  if (f.outlook_min) {
    if (*f.outlook_min < 1 || *f.outlook_min > 200) return invalid("CA at 24 must be 1 to 200");
    b.add("outlook_ca24 >= ?", whole(*f.outlook_min));
  }

  // 4. Age, ability and potential ranges.
  for (const Bounds& range :
       {Bounds{"age", age, f.age_min, f.age_max}, Bounds{"ca", "ca", f.ca_min, f.ca_max},
        Bounds{"pa", "pa", f.pa_min, f.pa_max}}) {
    // Equal bounds pass and ask for that exact value: 100 and 100 keep only players at 100.
    if (range.min && range.max && *range.min > *range.max)
      return invalid(fmt::format("{} minimum is above its maximum", range.column));
    // A NULL column fails either comparison, so a player without the value drops out once one
    // bound is set.
    if (range.min) b.add(fmt::format("{} >= ?", range.sql), whole(*range.min));
    if (range.max) b.add(fmt::format("{} <= ?", range.sql), whole(*range.max));
  }

  // 5, 6. Fees: an unknown fee passes a maximum alone, not a positive minimum.
  if (f.fee_known_only) b.add(fmt::format("{} IS NOT NULL", FEE_VALUE_SQL));
  if (f.fee_min && *f.fee_min < 0) return invalid("Fee minimum cannot be negative");
  if (f.fee_min && f.fee_max && *f.fee_min > *f.fee_max)
    return invalid("Fee minimum is above its maximum");
  // A minimum of 0 is treated as no minimum: 0 with a maximum of 100000 takes the branch below and
  // keeps players whose fee is unknown.
  if (f.fee_min && *f.fee_min > 0) {
    b.add(fmt::format("{} >= ?", FEE_VALUE_SQL), *f.fee_min);
    if (f.fee_max) b.add(fmt::format("{} <= ?", FEE_VALUE_SQL), *f.fee_max);
  } else if (f.fee_max) {
    b.add(fmt::format("({0} IS NULL OR {0} <= ?)", FEE_VALUE_SQL), *f.fee_max);
  }

  // 7, 8. Free agents, regens.
  if (f.free_agents_only) b.add("club_state = 'no_registration'");
  // The cast compares uids as numbers; as text "9" would come after "2002000000".
  if (f.regens)
    b.add(fmt::format("CAST(uid AS INTEGER) {} {}", *f.regens == RegenMode::only ? ">=" : "<",
                      REGEN_UID_MIN));

  // 9. Wonderkids.
  if (f.wonderkids) {
    const WonderkidRule& rule = *f.wonderkids;
    if (rule.max_age < 14 || rule.max_age > 30 || rule.min_pa < 1 || rule.min_pa > 200)
      return invalid("Wonderkid age must be 14 to 30 and PA 1 to 200");
    b.add(fmt::format("{} <= ? AND pa >= ?", age), whole(rule.max_age), whole(rule.min_pa));
  }

  // 10. Attribute and personality ranges.
  if (f.attributes.size() > MAX_ATTRIBUTE_RANGES) return invalid("Too many attribute ranges");
  for (const AttributeRange& range : f.attributes) {
    // The key is looked up among the attributes first and then among the personality keys, and the
    // column follows the list that held it.
    std::string_view column = "attributes_json";
    std::optional<std::string_view> key = find_in(PLAYER_ATTRIBUTES, range.key);
    if (!key) {
      column = "personality_json";
      key = find_in(PERSONALITY_KEYS, range.key);
    }
    if (!key) return invalid(fmt::format("Unknown attribute {}", range.key));
    if ((range.min && *range.min > 20) || (range.max && *range.max > 20))
      return invalid("Attribute limits must be 0 to 20");
    if (range.min && range.max && *range.min > *range.max)
      return invalid(fmt::format("{} minimum is above its maximum", *key));
    std::string value = fmt::format("json_extract({}, '$.{}')", column, *key);
    // vm_attribute_kept takes the attribute's position in PLAYER_ATTRIBUTES, so the kept values
    // must follow that list's order. Personality keys are read from JSON in either case.
    if (sources.attributes_kept && column == "attributes_json")
      value = fmt::format("vm_attribute_kept({}, rowid)",
                          std::find(PLAYER_ATTRIBUTES.begin(), PLAYER_ATTRIBUTES.end(), *key) -
                              PLAYER_ATTRIBUTES.begin());
    // A player whose JSON lacks the key gives NULL and fails even the range 0 to 20. A range
    // without bounds is still checked but adds nothing.
    if (range.min) b.add(fmt::format("{} >= ?", value), whole(*range.min));
    if (range.max) b.add(fmt::format("{} <= ?", value), whole(*range.max));
  }

  // 11. CA change over a window of months.
  if (f.ca_change) {
    // The months are only checked here and do not enter the SQL; the change is measured against
    // the baseline that is loaded.
    if (f.ca_change->months < 1 || f.ca_change->months > 60)
      return invalid("The CA change window must be 1 to 60 months");
    if (f.ca_change->min) {
      // The kept changes answer without a subquery per player; without
      // them (no baseline table to read) the change's own text stands.
      bool kept = true;
      if (!sources.ca_change_kept) {
        try {
          keep_ca_change_table(db);
        } catch (const qv::sqlite::SqliteError&) {
          kept = false;
        }
      }
      // Each of the three texts has one marker for the minimum, so the order of values does not
      // depend on the choice.
      b.add(sources.ca_change_kept ? ca_change_kept_at_least_sql()
            : kept                 ? ca_change_at_least_sql()
                                   : fmt::format("{} >= ?", CA_CHANGE_SQL),
            *f.ca_change->min);
    }
  }

  // 12. Role: one of its positions at 15 or more, then its least score.
  if (f.role) {
    const roles::Role* role = sources.role_by_id(f.role->id);
    if (!role) return invalid(fmt::format("Unknown role {}", f.role->id));
    const std::optional<double>& score = f.role->min_score;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (score && !(*score >= 0 && *score <= 100)) return invalid("Role score must be 0 to 100");
    // The role indexes' own condition (always with the plus), so that they
    // serve it.
    if (std::string positions = role_positions_sql(*role); !positions.empty())
      b.add(std::move(positions));
    if (score) b.add(fmt::format("{} >= ?", sources.role_score_sql(*role)), *score);
  }

  // 13. Statistic ranges: any one season row inside the range, partial
  // seasons and seasons below the snapshot's floor left out.
  if (f.stat_ranges.size() > MAX_STAT_RANGES) return invalid("Too many stat ranges");
  for (const StatRange& range : f.stat_ranges) {
    const stats::StatDef* def = stats::stat(range.key);
    if (!def) return invalid(fmt::format("Unknown stat {}", range.key));
    if (range.min && range.max && *range.min > *range.max)
      return invalid(fmt::format("{} minimum is above its maximum", def->label));
    // Comes after the checks, so an unknown key is refused even when it has no bounds.
    if (!range.min && !range.max) continue;
    // Each bound is bound twice, for the NULL test and for the comparison: a minimum of 0.4 alone
    // gives 0.4, 0.4, NULL, NULL. Each range has a subquery of its own, so two ranges may be met
    // by different season rows.
    b.add(fmt::format("uid IN (SELECT a.uid FROM player_stats a WHERE a.minutes >= {0} AND NOT {1} "
                      "AND (? IS NULL OR {2} >= ?) AND (? IS NULL OR {2} <= ?))",
                      STATS_FLOOR_SQL, stats::partial_sql("a"), stats::sql_value(*def, "a")),
          optional_real(range.min), optional_real(range.min), optional_real(range.max),
          optional_real(range.max));
  }

  // 14. Top performers of one statistic.
  if (f.top_performers) {
    Result<stats::SqlCondition> top =
        sources.top_performers_sql(db, gender_name, *f.top_performers);
    if (!top) return std::move(top).error();
    b.add(*top);
  }

  // 15. Value for money.
  if (f.value_for_money) {
    // SQLite looks functions up when a statement is prepared, so this one must be on the
    // connection before the caller prepares the condition.
    Result<void> registered = sources.vfm_register(db);
    if (!registered) return std::move(registered).error();
    b.add(sources.vfm_filter_sql(f.value_for_money->basis == "value"));
  }

  // 16. Would improve a club's best eleven.
  if (f.xi_fit) {
    std::optional<std::string_view> formation;
    if (f.xi_fit->formation) formation = *f.xi_fit->formation;
    Result<clubs::XiGain> gain = sources.xi_gain_sql(db, f.xi_fit->club_uid, formation);
    if (!gain) return std::move(gain).error();
    // Without the coalesce a player with no club would compare as NULL and be dropped.
    b.add(fmt::format("ca >= ? AND coalesce(club_uid, '') <> ? AND {} > 0", gain->gain_sql),
          SqlValue(gain->ca_floor), f.xi_fit->club_uid);
  }

  // 17. Availability.
  if (f.availability) {
    switch (*f.availability) {
      case Availability::fit:
        // Nearly everyone is fit: the injury index would mislead the planner.
        b.add("+injury_until IS NULL");
        break;
      case Availability::injured:
        b.add("injury_until IS NOT NULL");
        break;
      case Availability::suspended:
        b.add("ban_count > 0");
        break;
    }
  }

  // 18. A release clause, the one the target's nation would pay when known.
  std::optional<int64_t> buyer;
  if (f.has_release) {
    // Stays empty without a target or when no nation is found for the club; the general clause is
    // then tested, and the gender hint at the end depends on it.
    if (target) buyer = buyer_nation(db, target->uid);
    b.add(buyer ? fmt::format("{} IS NOT NULL", release_sql(buyer, game_date))
                : std::string("release_fee >= 0"));
  }

  // 19. Foot.
  if (f.foot) {
    switch (*f.foot) {
      // Equal feet pass both the left and the right filter; 12 and 12 is kept by either.
      case Foot::left:
        b.add("left_foot >= right_foot");
        break;
      case Foot::right:
        b.add("right_foot >= left_foot");
        break;
      case Foot::both:
        b.add(fmt::format("{} >= 15", WEAKER_FOOT_SQL));
        break;
    }
  }

  // 20, 21. Personality label, listings.
  const bool has_personality = f.personality && !f.personality->empty();
  if (has_personality) b.add("personality_label = ?", *f.personality);
  // Asking for both lists means either one will do, so they form one OR and not two conditions
  // joined by AND.
  if (f.transfer_listed && f.loan_listed)
    b.add("(transfer_listed = 1 OR loan_listed = 1)");
  else if (f.transfer_listed)
    b.add("transfer_listed = 1");
  else if (f.loan_listed)
    b.add("loan_listed = 1");

  // 22. Nations.
  if (!f.nations.empty()) {
    if (f.nations.size() > MAX_NATIONS) return invalid("Too many nations");
    std::vector<std::string_view> markers(f.nations.size(), "?");
    b.add(fmt::format("nation IN ({})", fmt::join(markers, ", ")));
    // The values after the condition, one per marker.
    for (const std::string& nation : f.nations) b.add_value(nation);
  }

  // 23. Contracts ending within a window of months.
  if (f.expiring_within_months) {
    if (!game_date)
      return AppError::coded(codes::INSUFFICIENT_DATA,
                             "This save has no game date, so contract windows cannot be evaluated");
    const uint32_t months = *f.expiring_within_months;
    if (months < 1 || months > 60) return invalid("Contract window must be 1 to 60 months");
    std::optional<std::string> until = add_months(*game_date, months);
    if (!until) return AppError::coded(codes::DATA, "Unreadable game date");
    // Both ends count, and the comparison is on text, which follows the calendar for
    // year-month-day dates. From 2026-01-31 one month reaches 2026-02-28.
    b.add(
        "(contract_end IS NOT NULL AND contract_end >= ? AND contract_end <= ? AND club_state <> "
        "'no_registration')",
        std::string(*game_date), std::move(*until));
  }

  // 24. Positions at a least familiarity.
  if (!f.positions.empty()) {
    const uint32_t rating = f.position_min_rating.value_or(DEFAULT_POSITION_RATING);
    if (rating < 1 || rating > 20) return invalid("Position rating threshold must be 1 to 20");
    std::vector<std::string> terms;
    for (const std::string& entry : f.positions) {
      std::optional<std::string_view> code = position_code(entry);
      if (!code) return invalid(fmt::format("Unknown position {}", entry));
      // Position columns take the plus only from the ability hint, while age also takes it beside
      // a nation or a position.
      terms.push_back(fmt::format("{}pos_{} >= {}", hint, *code, rating));
    }
    b.add(fmt::format("({})", fmt::join(terms, " OR ")));
  }

  // 25. The target's own players left out, those loaned out elsewhere kept
  // when asked.
  if (f.exclude_target_players && target) {
    // The IS NOT NULL tests keep the inner part false instead of NULL for a player without a club;
    // NOT of NULL is NULL and would drop him. AND binds tighter than OR, so the loaned-out
    // exception limits only the loan parent part.
    const std::string& uid = target->uid;
    if (f.include_target_loaned_out)
      b.add(
          "NOT ((club_uid IS NOT NULL AND club_uid = ?) OR (loan_parent_uid IS NOT NULL AND "
          "loan_parent_uid = ?) AND NOT (loan_parent_uid = ? AND on_loan = 1 AND (club_uid IS "
          "NULL OR club_uid <> ?)))",
          uid, uid, uid, uid);
    else
      b.add(
          "NOT ((club_uid IS NOT NULL AND club_uid = ?) OR (loan_parent_uid IS NOT NULL AND "
          "loan_parent_uid = ?))",
          uid, uid);
  }

  // 26. The target's estimated interest.
  if (f.interest) {
    if (!target) return invalid("Choose a club before filtering by interest");
    const std::string_view level = f.interest->level == InterestLevel::likely ? ">= 2" : "> -2";
    // Mode 't' asks for the transfer score and 'l' for the loan score. Both spellings are compared
    // with the same level.
    const auto score = [&](char mode) {
      return sources.interest_kept
                 ? fmt::format("vm_interest_kept('{}', rowid)", mode)
                 : fmt::format("vm_interest('{}', {})", mode, INTEREST_INPUTS_SQL);
    };
    const std::string transfer = fmt::format("{} {}", score('t'), level);
    // A NULL loan_unavailable counts as available.
    const std::string loan =
        fmt::format("({} {} AND coalesce(loan_unavailable, 0) = 0)", score('l'), level);
    switch (f.interest->mode) {
      case InterestMode::transfer:
        b.add(transfer);
        break;
      case InterestMode::loan:
        b.add(loan);
        break;
      case InterestMode::both:
        b.add(fmt::format("({} OR {})", transfer, loan));
        break;
    }
  }

  // 27. Interest the game itself records.
  if (f.fm_interest_only) {
    if (!target) return invalid("Choose a club before filtering by FM interest");
    b.add("uid IN (SELECT player_uid FROM fm_interest WHERE club_uid = ?)", target->uid);
  }

  // 28, 29. One of the career's lists, the manager's shortlist in the game.
  if (f.shortlist_id) {
    // The members come from `sets`; the list's id is not looked up here. An absent set is refused,
    // while an empty JSON list selects nobody.
    if (!sets.list_member_uids)
      return AppError::coded(codes::NOT_FOUND, "That list is not available for this career");
    b.add("uid IN (SELECT value FROM json_each(?))", *sets.list_member_uids);
  }
  if (f.in_fm_shortlist) b.add("uid IN (SELECT player_uid FROM fm_shortlist)");

  // 30. Approachable players.
  if (f.approach) {
    Result<Condition> approach = approach_sql(db, *f.approach, game_date, target);
    if (!approach) return std::move(approach).error();
    b.add(*approach);
  }

  // 31, 32. One club's squad, and one team of it where the snapshot has teams.
  if (f.squad) {
    const SquadFilter& squad = *f.squad;
    std::vector<std::string_view> parts;
    if (squad.own) parts.push_back("(club_uid = ? AND coalesce(on_loan, 0) = 0)");
    if (squad.loaned_in) parts.push_back("(club_uid = ? AND on_loan = 1)");
    if (squad.loaned_out) parts.push_back("(loan_parent_uid = ? AND on_loan = 1)");
    if (parts.empty()) {
      // With no group of players chosen the filter selects nobody.
      b.add("0");
    } else {
      b.add(fmt::format("({})", fmt::join(parts, " OR ")));
      // One copy of the club per part, added before the team's value because the team condition
      // comes later in the text.
      for (size_t i = 0; i < parts.size(); ++i) b.add_value(squad.club_uid);
    }
    // Without the column the team is ignored and the whole chosen squad stays.
    if (squad.team && has_column(db, "team_label")) b.add("team_label = ?", *squad.team);
  }

  // The gender index would mislead the planner beside these filters.
  if (gender_at) {
    // Rewriting the condition leaves its single marker in place, so the values still line up.
    const bool release_unknown = f.has_release && !buyer;
    if (!text.empty() || has_personality || f.expiring_within_months ||
        f.availability == Availability::injured || release_unknown)
      b.at(*gender_at) = "+gender = ?";
  }
  // Has to follow the gender rewrite, since it uses up the builder.
  Compiled out = std::move(b).finish(ca_selective, pa_selective, costly);
  out.name_matches = std::move(name_matches);
  return out;
}

// A refusal counts as a mismatch. Only text and values are compared, not the flags or
// name_matches.
bool compiles_to(const std::function<Result<Compiled>(const PlayerFilters&)>& compile,
                 const PlayerFilters& filters, const Compiled& compiled) {
  Result<Compiled> expected = compile(filters);
  return expected && expected->where_sql == compiled.where_sql &&
         expected->params == compiled.params;
}

}  // namespace qv::host::query
