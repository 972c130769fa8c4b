/*
 * Builds one player's card from a database row and adds the values worked out from it. get_player
 * copies the columns into a Card map through card_key and card_value, and the later steps read
 * their inputs back from that map by key. The columns must therefore be loaded before any derived
 * value is computed. integer_at and text_at treat a missing key and a value of the wrong type
 * alike, as none, so an absent input does not by itself fail the card. The map's sorted order
 * finally becomes the key order of the reply.
 */
#include "host/query/player_card.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/date.hpp"
#include "common/utf8.hpp"
#include "host/base/fragments.hpp"
#include "host/base/has_table.hpp"
#include "host/base/json_value.hpp"
#include "host/core/error_codes.hpp"

namespace qv::host::query {
namespace {

using Json = nlohmann::ordered_json;
using qv::sqlite::ValueType;

constexpr std::string_view JSON_SUFFIX = "_json";

// Drops the suffix from the column name, so personality_json would appear on the card as
// personality.
std::string card_key(std::string_view column) {
  while (column.ends_with(JSON_SUFFIX)) column.remove_suffix(JSON_SUFFIX.size());
  return std::string(column);
}

// A column's value as the card shows it.
Json card_value(const qv::sqlite::Statement& row, int column, std::string_view name) {
  switch (row.column_type(column)) {
    case ValueType::Integer:
      return row.column_int(column);
    case ValueType::Real: {
      const double value = row.column_double(column);
      // JSON has no infinity or NaN, so these become null.
      return std::isfinite(value) ? Json(value) : Json(nullptr);
    }
    case ValueType::Text: {
      // The test needs the full column name, not the shortened card key. Text that does not parse
      // becomes null instead of failing the card.
      if (name.ends_with(JSON_SUFFIX))
        return parse_json_value(row.column_text(column)).value_or(Json(nullptr));
      // Invalid UTF-8 is replaced here, since the JSON library throws by default when it writes
      // out such a string.
      return qv::utf8::decode_lossy(row.column_text(column));
    }
    case ValueType::Blob:
    case ValueType::Null:
      break;
  }
  return nullptr;
}

const Json* find(const Card& card, const std::string& key) {
  const auto it = card.find(key);
  return it == card.end() ? nullptr : &it->second;
}

std::optional<int64_t> integer_at(const Card& card, const std::string& key) {
  const Json* value = find(card, key);
  // A real number gives none even when it is whole, such as 3.0.
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<int64_t>();
}

std::optional<std::string> text_at(const Card& card, const std::string& key) {
  const Json* value = find(card, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A piece of a date: an optional sign, then decimal digits.
std::optional<int64_t> signed_piece(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');  // at most ten bytes: no overflow
  }
  return negative ? -value : value;
}

// Reads the first ten bytes as year, month and day. "2031-07-01T12:00" gives 2031, 7 and 1, while
// "2031-7-1" is too short and gives none.
std::optional<int64_t> day_number(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  // A continuation byte at position ten means the cut would split a UTF-8 character, so the text
  // is refused.
  if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80)
    return std::nullopt;
  std::string_view rest = text.substr(0, 10);
  std::optional<int64_t> parts[3];
  for (auto& part : parts) {
    if (rest.data() == nullptr) return std::nullopt;  // fewer than three pieces
    const size_t dash = rest.find('-');
    part = signed_piece(rest.substr(0, dash));
    if (!part) return std::nullopt;
    // After the last dash rest becomes a view with a null pointer, which the check above takes as
    // no piece left. A text ending in a dash instead leaves an empty view that is not null, and
    // signed_piece refuses it.
    rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  }
  return qv::Date{static_cast<int>(*parts[0]), static_cast<int>(*parts[1]),
                  static_cast<int>(*parts[2])}
      .days_since_epoch();
}

// The first column of the first row; none both without a row and for NULL. The text is copied
// because the view points into the statement, which ends with this function.
std::optional<std::string> single_text(qv::sqlite::Connection& db, std::string_view sql) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  if (!stmt.step()) return std::nullopt;
  const std::optional<std::string_view> text = stmt.column_text_or_null(0);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The name of a nation id from the players who carry it; none without one.
std::optional<std::string> nation_name(qv::sqlite::Connection& db, int64_t nation_id) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT nation FROM players WHERE nation_id = ?1 AND nation IS NOT NULL LIMIT 1");
  stmt.bind(1, nation_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

// A home-grown list: the key's text parsed as a JSON array, else none.
std::optional<Json> json_list(const Card& card, const std::string& key) {
  // The card must still hold this list as text. A column with the JSON suffix would already have
  // been parsed by card_value, and text_at would find no string.
  const std::optional<std::string> text = text_at(card, key);
  if (!text) return std::nullopt;
  std::optional<Json> value = parse_json_value(*text);
  if (!value || !value->is_array()) return std::nullopt;
  return value;
}

// Only whole weeks are paid; none when the product does not fit.
std::optional<int64_t> loyalty_remaining(const Card& card,
                                         const std::optional<std::string>& game_date) {
  const std::optional<int64_t> weekly = integer_at(card, "loyalty_weekly");
  const std::optional<std::string> contract_end = text_at(card, "contract_end");
  if (!weekly || !game_date || !contract_end) return std::nullopt;
  const std::optional<int64_t> days = days_between(*game_date, *contract_end);
  // A contract that ends on the game date or earlier has nothing left to pay and gives none, while
  // one to six days give 0.
  if (!days || *days <= 0) return std::nullopt;
  int64_t out = 0;
  // With 20 days left and 1000 a week, 20 / 7 is 2 and the result is 2000.
  if (__builtin_mul_overflow(*days / 7, *weekly, &out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<int64_t> days_between(std::string_view from, std::string_view to) {
  const std::optional<int64_t> a = day_number(from);
  const std::optional<int64_t> b = day_number(to);
  if (!a || !b) return std::nullopt;
  // Negative when the second date is the earlier one; loyalty_remaining relies on that sign.
  return *b - *a;
}

// Three groups of checks add at most one label each, in a fixed order: temper, dealing with
// questions, bearing. Within a group the first match wins, so the order of the branches matters.
// The views point to string literals and stay valid after the return.
std::vector<std::string_view> media_handling(const personality::Traits& t) {
  std::vector<std::string_view> out;
  if (t.temperament <= 2)
    out.push_back("Short-tempered");
  else if (t.temperament <= 6)
    out.push_back("Volatile");
  // Taken before the next group adds its label, because only a temper label rules out Reserved.
  // Professionalism 16, temperament 10, pressure 15 and controversy 3 give Evasive and then
  // Reserved, which a later test for an empty list would lose.
  const bool tempered = !out.empty();

  // High controversy alone does not decide here: with sportsmanship 13 and controversy 16 this
  // branch still gives Evasive, and the Outspoken branch below is not reached.
  if (t.professionalism >= 15 && t.temperament <= 15 && t.pressure >= 15)
    out.push_back(t.sportsmanship <= 12 && t.controversy >= 15 ? "Outspoken" : "Evasive");
  else if (t.controversy >= 15)
    out.push_back("Outspoken");
  else if (t.loyalty <= 10 || (t.sportsmanship <= 11 && t.professionalism <= 12))
    out.push_back("Media-friendly");

  if (t.sportsmanship <= 7 && t.temperament <= 7)
    out.push_back("Confrontational");
  else if (t.pressure >= 15 && t.temperament >= 15)
    out.push_back("Unflappable");
  else if (t.professionalism >= 15 && t.controversy <= 5 && !tempered)
    out.push_back("Reserved");

  // Three labels turn into Outspoken for women, so duplicates can arise and are removed with the
  // order kept. Volatile, Outspoken, Confrontational becomes a single Outspoken.
  if (t.female) {
    for (std::string_view& label : out)
      if (label == "Volatile" || label == "Short-tempered" || label == "Confrontational")
        label = "Outspoken";
    std::vector<std::string_view> once;
    for (std::string_view label : out)
      if (std::find(once.begin(), once.end(), label) == once.end()) once.push_back(label);
    out = std::move(once);
  }
  if (out.empty()) out.push_back("Level-headed");
  return out;
}

Result<Json> homegrown_json(qv::sqlite::Connection& db, const Card& card) {
  return capture([&]() -> Json {
    const std::optional<Json> nations = json_list(card, "homegrown_nation_ids");
    const std::optional<Json> clubs = json_list(card, "homegrown_club_uids");
    // An empty array still counts as a list and gives an object with status none; only the absence
    // of both lists gives null.
    if (!nations && !clubs) return nullptr;

    std::vector<int64_t> nation_ids;
    if (nations)
      for (const Json& id : *nations)
        if (id.is_number_integer()) nation_ids.push_back(id.get<int64_t>());
    std::vector<std::string> club_uids;
    if (clubs)
      for (const Json& uid : *clubs)
        if (uid.is_string()) club_uids.push_back(uid.get<std::string>());

    // The current club stands in only when the card has no contract club text.
    std::optional<std::string> contract_club = text_at(card, "contract_club_uid");
    if (!contract_club) contract_club = text_at(card, "club_uid");
    const std::optional<int64_t> contract_nation = integer_at(card, "contract_nation_id");

    Json trained_in = Json::array();
    for (int64_t id : nation_ids) {
      // The inner capture keeps a failed lookup from ending the whole result. An id that no player
      // with a known nation carries is left out as well, so trainedIn can be shorter than the list
      // of ids.
      Result<std::optional<std::string>> name = capture([&] { return nation_name(db, id); });
      if (name && *name) trained_in.push_back(**name);
    }
    std::string_view status = "none";
    // The club is checked first, so a player who qualifies through both club and nation is
    // reported as club. Ids are compared, not names, so a nation whose name is unknown can still
    // give the status nation.
    if (contract_club &&
        std::find(club_uids.begin(), club_uids.end(), *contract_club) != club_uids.end())
      status = "club";
    else if (contract_nation &&
             std::find(nation_ids.begin(), nation_ids.end(), *contract_nation) != nation_ids.end())
      status = "nation";
    Json nation = nullptr;
    if (contract_nation)
      if (std::optional<std::string> name = nation_name(db, *contract_nation)) nation = *name;
    return Json{
        {"nation", std::move(nation)}, {"status", status}, {"trainedIn", std::move(trained_in)}};
  });
}

Result<Json> get_player(qv::sqlite::Connection& db, const std::string& uid) {
  return capture([&]() -> Result<Json> {
    // The details table is joined only if the snapshot has it, and the left join keeps a player
    // who has no details row.
    const std::string join =
        clubs::has_table(db, "player_details") ? " LEFT JOIN player_details d USING (uid)" : "";
    qv::sqlite::Statement row = db.prepare(
        fmt::format("SELECT *, {} AS fee, {} AS reachable_pa FROM players{} WHERE uid = ?1",
                    FEE_VALUE_SQL, reachable_pa_sql(), join));
    row.bind(1, uid);
    if (!row.step())
      return AppError::coded(codes::NOT_FOUND, "That player is not in this snapshot");
    Card card;
    for (int i = 0; i < row.column_count(); ++i) {
      const std::string name = row.column_name(i);
      // When two columns end up with the same key the later one wins, so the computed fee and
      // reachable_pa replace any column of that name.
      card[card_key(name)] = card_value(row, i, name);
    }

    const std::optional<std::string> value_model =
        single_text(db, "SELECT value FROM meta WHERE key = 'value_model'");

    std::optional<personality::Traits> traits;
    const Json* personality = find(card, "personality");
    const Json* attributes = find(card, "attributes");
    // Without both inputs there are no traits, and the label and the media handling below become
    // null together.
    if (personality && attributes)
      traits = personality::Traits::from_json(*personality, *attributes, integer_at(card, "age"),
                                              text_at(card, "gender") == "Female");
    card["personality_label"] = traits ? Json(personality::label(*traits)) : Json(nullptr);
    card["media_handling"] = traits ? Json(media_handling(*traits)) : Json(nullptr);

    // The date is stored as a JSON string; json_extract removes the quotes, which would otherwise
    // make the year piece unreadable for day_number.
    const std::optional<std::string> game_date =
        single_text(db, "SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    const std::optional<int64_t> loyalty = loyalty_remaining(card, game_date);
    card["loyalty_remaining"] = loyalty ? Json(*loyalty) : Json(nullptr);

    std::optional<Json> model;
    // A model report that is missing or does not parse becomes null on the card.
    if (value_model) model = parse_json_value(*value_model);
    card["value_model"] = model ? std::move(*model) : Json(nullptr);

    // Reads the lists, club and nation from the card, so it has to come after the column loop. An
    // error here ends the whole card.
    Result<Json> homegrown = homegrown_json(db, card);
    if (!homegrown) return std::move(homegrown).error();
    card["homegrown"] = std::move(*homegrown);

    Json out = Json::object();
    // The map yields its keys in byte order and ordered_json keeps the order of insertion, so the
    // reply comes out sorted.
    for (auto& [key, value] : card) out[key] = std::move(value);
    return out;
  });
}

}  // namespace qv::host::query
