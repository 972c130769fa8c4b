/*
 * Turns the catalog's text settings into a UiSettings record and back, forgiving when reading and
 * strict when writing. Reading settles the theme first, which may store a row, then fetches the
 * other values one lookup at a time through RowReader; a missing or unusable row gives a default,
 * while a failed lookup fails the whole read. Writing finishes its checks before the first row is
 * stored, so a refused record changes nothing. Both directions test against the same value sets,
 * and their row keys must stay the same.
 */
#include "host/catalog/ui_settings.hpp"

#include <array>
#include <optional>
#include <utility>

#include "common/utf8.hpp"
#include "host/base/unsigned_decimal.hpp"
#include "host/catalog/catalog.hpp"
#include "host/catalog/ui_lists.hpp"
#include "host/core/white_space.hpp"

namespace qv::host::catalog {

namespace {

using Json = nlohmann::ordered_json;
using Connection = qv::sqlite::Connection;

// The refusal message in set_ui_settings spells these values out, as it does for the icons,
// genders and wage periods below, so change them together.
constexpr std::array<std::string_view, 3> THEMES = {"system", "light", "dark"};
constexpr std::array<std::string_view, 2> APP_ICONS = {"gem", "lens"};
constexpr std::array<std::string_view, 2> GENDERS = {"Male", "Female"};
constexpr std::array<std::string_view, 3> WAGE_PERIODS = {"week", "month", "year"};
constexpr std::array<std::string_view, 2> SORT_DIRECTIONS = {"asc", "desc"};

// Caps the value both when read and when saved; the refusal message repeats the 10.
constexpr uint32_t MAX_SNAPSHOTS_KEPT = 10;
// Counted in code points, like the version limit, so 60 three-byte characters pass although they
// take 180 bytes.
constexpr size_t MAX_CURRENCY_LENGTH = 60;
constexpr size_t MAX_VERSION_LENGTH = 40;

using text::parse_u32;

// Offers each comma-separated piece to accept and keeps those it takes, in order and with
// duplicates. For hidden columns "age,xx,club" gives age and club. Nothing is trimmed, so in "age,
// club" the second piece is " club" and is dropped. An empty text still yields one empty piece, so
// accept must refuse "" for it to read as an empty list.
template <class Accept>
std::vector<std::string> split_list(std::string_view text, Accept&& accept) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (accept(piece)) out.emplace_back(piece);
    // Tested after the piece is taken, so the text behind the last comma is not lost.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The inverse of split_list. Nothing is escaped, so a name holding a comma would come back as two
// pieces.
std::string join(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += list[i];
  }
  return out;
}

const char* on_off(bool flag) {
  return flag ? "on" : "off";
}

// Covers U+0000 to U+001F, which includes tab and newline, then DEL and U+0080 to U+009F.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

AppError invalid(std::string message) {
  return AppError::coded(codes::INVALID_SETTING, std::move(message));
}

// The first element of `list` that `known` refuses, if any.
template <class Known>
const std::string* first_unknown(const std::vector<std::string>& list, Known&& known) {
  // The result points into the caller's list, so use it before that list changes or goes away.
  for (const auto& name : list)
    if (!known(name)) return &name;
  return nullptr;
}

// Reads every row but the theme; each read is one settings lookup.
class RowReader {
 public:
  // Keeps a reference, so the connection must outlive the reader.
  explicit RowReader(Connection& db) : db_(db) {}

  // Throws the lookup's AppError instead of returning it, which lets the typed readers below
  // return plain values; ui_settings catches it. An empty optional means the row is missing.
  std::optional<std::string> row(std::string_view key) {
    Result<std::optional<std::string>> value = setting(db_, key);
    if (!value) throw std::move(value).error();
    return std::move(*value);
  }

  // Missing and unparseable text both give the fallback. Limiting the range is left to the caller.
  uint32_t number(std::string_view key, uint32_t fallback) {
    auto text = row(key);
    if (!text) return fallback;
    return parse_u32(*text).value_or(fallback);
  }

  // An unlisted value counts as missing: "GEM" for the app icon gives the default, since case
  // matters.
  template <size_t N>
  std::string one_of(std::string_view key, const std::array<std::string_view, N>& set,
                     std::string fallback) {
    auto text = row(key);
    if (text && in_list(set, *text)) return std::move(*text);
    return fallback;
  }

  // A missing row equals neither word, so it reads as false here and as true in not_off. Choose
  // between the two by the flag's default; a text such as "yes" falls to that default as well.
  bool on(std::string_view key) { return row(key) == "on"; }
  bool not_off(std::string_view key) { return row(key) != "off"; }

  template <class Accept>
  std::vector<std::string> list(std::string_view key, Accept&& accept) {
    auto text = row(key);
    if (!text) return {};
    return split_list(*text, accept);
  }

 private:
  Connection& db_;
};

// A listed theme is returned at once; otherwise the fallback is chosen and stored. Storing it
// matters: an empty catalog settles on dark, and once it gains a snapshot the stored row is found,
// so the theme does not jump to system.
Result<std::string> read_theme(Connection& db) {
  Result<std::optional<std::string>> stored = setting(db, "theme");
  if (!stored) return std::move(stored).error();
  if (*stored && in_list(THEMES, **stored)) return std::move(**stored);
  // A catalog that held snapshots before it had a theme row predates the dark
  // default: it keeps following the desktop.
  Result<bool> has_snapshots = capture([&] {
    // EXISTS yields exactly one row, 0 or 1, so the result of the step needs no check.
    auto stmt = db.prepare("SELECT EXISTS (SELECT 1 FROM snapshots)");
    stmt.step();
    return stmt.column_int(0) != 0;
  });
  if (!has_snapshots) return std::move(has_snapshots).error();
  std::string theme = *has_snapshots ? "system" : "dark";
  // If the fallback cannot be stored, the read fails instead of returning a theme that the catalog
  // does not hold.
  Result<void> written = set_setting(db, "theme", theme);
  if (!written) return std::move(written).error();
  return theme;
}

}  // namespace

bool no_stat_keys(std::string_view) {
  return false;
}

Result<UiSettings> ui_settings(Connection& db, const StatKeyLookup& stat_known) {
  Result<std::string> theme = read_theme(db);
  if (!theme) return std::move(theme).error();
  return capture([&]() -> Result<UiSettings> {
    // RowReader reports a failed lookup by throwing AppError; the catch below turns it back into
    // the Result that callers expect.
    try {
      RowReader r(db);
      UiSettings s;
      s.theme = std::move(*theme);
      s.wonderkid_max_age = r.number("wonderkid_max_age", 21);
      s.wonderkid_min_pa = r.number("wonderkid_min_pa", 150);
      s.app_icon = r.one_of("app_icon", APP_ICONS, default_app_icon());
      // Pulls a stored number into range: 0 gives 1, 50 gives 10 and a missing row gives 5.
      // set_ui_settings refuses 0 and 50 instead.
      s.snapshots_kept = std::clamp(r.number("snapshots_kept", 5), 1u, MAX_SNAPSHOTS_KEPT);
      s.default_gender = r.one_of("default_gender", GENDERS, default_gender());
      s.wage_period = r.one_of("wage_period", WAGE_PERIODS, default_wage_period());
      s.default_sort_field =
          r.one_of("default_sort_field", DEFAULT_SORT_FIELDS, default_sort_field());
      s.default_sort_direction =
          r.one_of("default_sort_direction", SORT_DIRECTIONS, default_sort_direction());
      s.recruit_for_my_club = r.on("recruit_for_my_club");
      s.check_for_updates = r.not_off("check_for_updates");
      s.show_welcome = r.not_off("show_welcome");
      s.whats_new_seen = r.row("whats_new_seen").value_or("");
      // Names that are not on the list are dropped quietly, here and in the two lists below, so
      // one bad name does not cost the rest.
      s.hidden_columns =
          r.list("hidden_columns", [](std::string_view n) { return in_list(HIDEABLE_COLUMNS, n); });
      s.attribute_columns = r.list(
          "attribute_columns", [](std::string_view n) { return in_list(PLAYER_ATTRIBUTES, n); });
      s.stat_columns = r.list("stat_columns", stat_known);
      auto currency = r.row("currency");
      s.currency =
          currency && valid_currency(*currency) ? std::move(*currency) : default_currency();
      s.hide_ability = r.on("hide_ability");
      s.hide_hidden = r.on("hide_hidden");
      // Users who hid ability or hidden attributes before the scouting
      // choices existed have made them.
      s.scouting_chosen = r.on("scouting_chosen") || s.hide_ability || s.hide_hidden;
      return s;
    } catch (AppError& e) {
      return std::move(e);
    }
  });
}

Result<void> set_ui_settings(Connection& db, const UiSettings& s, const StatKeyLookup& stat_known) {
  if (!in_list(THEMES, s.theme)) return invalid("Appearance must be system, light or dark");
  if (s.wonderkid_max_age < 14 || s.wonderkid_max_age > 30 || s.wonderkid_min_pa < 1 ||
      s.wonderkid_min_pa > 200)
    return invalid("Wonderkid age must be 14 to 30 and PA 1 to 200");
  if (!in_list(APP_ICONS, s.app_icon)) return invalid("App icon must be gem or lens");
  if (s.snapshots_kept < 1 || s.snapshots_kept > MAX_SNAPSHOTS_KEPT)
    return invalid("Snapshots kept must be 1 to 10");
  if (!in_list(GENDERS, s.default_gender) || !in_list(WAGE_PERIODS, s.wage_period))
    return invalid("Default football must be Male or Female and wages week, month or year");
  if (!in_list(DEFAULT_SORT_FIELDS, s.default_sort_field) ||
      !in_list(SORT_DIRECTIONS, s.default_sort_direction))
    return invalid("Unknown default sort");
  if (auto bad = first_unknown(s.hidden_columns,
                               [](const std::string& n) { return in_list(HIDEABLE_COLUMNS, n); }))
    return invalid("Column " + *bad + " cannot be hidden");
  if (auto bad = first_unknown(s.attribute_columns,
                               [](const std::string& n) { return in_list(PLAYER_ATTRIBUTES, n); }))
    return invalid("Unknown attribute column " + *bad);
  if (auto bad = first_unknown(s.stat_columns, stat_known))
    return invalid("Unknown stat column " + *bad);
  if (!valid_currency(s.currency)) return invalid("Unknown currency");
  // Unlike the currency, an empty version is accepted, so the "" read from a missing row can be
  // saved again.
  if (!qv::utf8::valid(s.whats_new_seen) || qv::utf8::length(s.whats_new_seen) > MAX_VERSION_LENGTH)
    return invalid("Unknown version");

  // Holds the keys as ui_settings and read_theme spell them; a new field needs a line here and a
  // read there.
  const std::pair<std::string_view, std::string> rows[] = {
      {"default_sort_field", s.default_sort_field},
      {"default_sort_direction", s.default_sort_direction},
      {"recruit_for_my_club", on_off(s.recruit_for_my_club)},
      {"check_for_updates", on_off(s.check_for_updates)},
      {"hide_ability", on_off(s.hide_ability)},
      {"hide_hidden", on_off(s.hide_hidden)},
      {"scouting_chosen", on_off(s.scouting_chosen)},
      {"hidden_columns", join(s.hidden_columns)},
      {"attribute_columns", join(s.attribute_columns)},
      {"stat_columns", join(s.stat_columns)},
      {"currency", s.currency},
      {"show_welcome", on_off(s.show_welcome)},
      {"whats_new_seen", s.whats_new_seen},
      {"snapshots_kept", std::to_string(s.snapshots_kept)},
      {"default_gender", s.default_gender},
      {"wage_period", s.wage_period},
      {"theme", s.theme},
      {"app_icon", s.app_icon},
      {"wonderkid_max_age", std::to_string(s.wonderkid_max_age)},
      {"wonderkid_min_pa", std::to_string(s.wonderkid_min_pa)},
  };
  for (const auto& [key, value] : rows) {
    Result<void> written = set_setting(db, key, value);
    if (!written) return written;
  }
  return {};
}

// Judges the text without changing it: " € " passes and keeps its spaces. Empty or blank text is
// refused, and so is a tab, which is caught as a control character before it can count as white
// space.
bool valid_currency(std::string_view text) {
  auto code_points = qv::utf8::decode(text);
  if (!code_points || code_points->size() > MAX_CURRENCY_LENGTH) return false;
  bool has_text = false;
  for (char32_t c : *code_points) {
    if (is_control(c)) return false;
    if (!qv::host::text::is_white_space(c)) has_text = true;
  }
  return has_text;
}

// Wants one value but does the full read, so it can also store a fallback theme. The 5 matches the
// default for a missing row.
uint32_t snapshots_kept(Connection& db) {
  Result<UiSettings> settings = ui_settings(db);
  return settings ? settings->snapshots_kept : 5;
}

}  // namespace qv::host::catalog
