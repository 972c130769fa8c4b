/*
 * Turns every player a search matches into CSV text, a header and then one line each, and hands it
 * to a writer. export_csv prepares the search once, takes the matching rowids in order from memory
 * or from an SQL statement, and reads the full rows page by page. One CsvColumns value, made from
 * the query, steers both csv_header and csv_line, which must add their cells in the same order for
 * titles and values to line up. Cells reach the output through append_cell, which decides on
 * quoting.
 */
#include "host/query/csv_export.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "host/base/capitalise.hpp"
#include "host/base/fragments.hpp"
#include "host/query/attribute_pages.hpp"
#include "host/query/player_search.hpp"
#include "host/query/role_pages.hpp"
#include "host/query/search_statements.hpp"
#include "host/stats/stat_defs.hpp"

namespace qv::host::query {
namespace {

// The order here is the order of the cells csv_line writes before the attributes, so a title
// added, moved or removed needs the same change there. The bytes C2 A3 are the pound sign in
// UTF-8.
constexpr std::array<std::string_view, 36> FIXED_TITLES = {
    "Name",
    "Age",
    "Gender",
    "Nation",
    "Club",
    "Club status",
    "Positions",
    "Preferred foot",
    "Left foot",
    "Right foot",
    "CA",
    "PA",
    "Fee (stored, \xC2\xA3)",
    "Value state",
    "Est. value (\xC2\xA3)",
    "Release clause (\xC2\xA3)",
    "Wage per week (\xC2\xA3)",
    "Contract end",
    "On loan",
    "Loan from",
    "Future move",
    "Future club",
    "Future date",
    "Transfer est.",
    "Loan est.",
    "Club interested (FM)",
    "Transfer listed",
    "Loan listed",
    "Injured until",
    "Bans pending",
    "Retiring",
    "On my lists",
    "Has note",
    "In FM shortlist",
    "UID",
    "Team",
};
// Zero-based places in FIXED_TITLES of the two titles that csv_header swaps in stars mode; a title
// inserted before them shifts both numbers.
constexpr size_t CA_TITLE = 10;
constexpr size_t PA_TITLE = 11;

// ASCII only and free of the locale; unlike std::isdigit it also takes a negative char without
// undefined behaviour.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Only text is folded, and only A to Z, so lower_word must already be in lower case: "INF" matches
// "inf", but nothing with a capital letter in lower_word could match.
bool equals_folded(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// An optional sign, then digits with at most one point (at least one digit)
// and an optional exponent, or one of the words inf, infinity and nan.
bool is_decimal_number(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view rest = text.substr(i);
  // Tested after the sign is skipped, so "-inf" and "+NaN" count as numbers too.
  if (equals_folded(rest, "inf") || equals_folded(rest, "infinity") || equals_folded(rest, "nan"))
    return true;
  size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Refuses a lone sign or point, while ".5" and "5." pass with one digit each.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // An exponent mark needs digits after it: "1e5" passes, "1e" and "1e+" don't.
    if (i == exponent_start) return false;
  }
  // Anything left over makes it text: "-5 goals" stops at the space, at index 2 of 8, and is no
  // number.
  return i == text.size();
}

// Characters that can make a spreadsheet read a cell as a formula when they come first.
bool formula_lead(char c) {
  switch (c) {
    case '\t':
    case '\r':
    case '+':
    case '-':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

// Inner quotes are doubled as CSV requires, while lead goes in as it is, just inside the opening
// quote. With lead ' and text =A"1 the cell becomes "'=A""1".
void append_quoted(std::string& out, std::string_view lead, std::string_view text) {
  out += '"';
  out += lead;
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The formula test comes before the plain quoting test, so a cell such as "=A1,B1" gets the
// apostrophe as well as its quotes. Signed numbers are let through: "-5" stays bare, but "+44 20"
// becomes "'+44 20" in quotes. The check for empty text guards text[0].
void append_cell(std::string& out, std::string_view text) {
  if (!text.empty() && formula_lead(text[0]) && !is_decimal_number(text)) {
    append_quoted(out, "'", text);
  } else if (text.find_first_of("\n\r\",") != std::string_view::npos) {
    append_quoted(out, "", text);
  } else {
    out += text;
  }
}

// The cells of one line, each through the cell rule, separated by commas.
class Line {
 public:
  // Keeps a reference, so the string must outlive the Line; the callers add the closing newline to
  // that string themselves.
  explicit Line(std::string& out) : out_(out) {}

  // A flag rather than a test for an empty string marks the first cell, because that cell may
  // itself be empty: no name and age 20 must give ",20", not "20".
  void cell(std::string_view text) {
    if (!first_) out_ += ',';
    first_ = false;
    append_cell(out_, text);
  }
  void text(const std::optional<std::string>& value) {
    cell(value ? std::string_view(*value) : "");
  }
  // The view points into the temporary format_int, which lives until the end of this full
  // expression and so through the call to cell.
  void number(std::optional<int64_t> value) {
    cell(value ? std::string_view(fmt::format_int(*value).c_str()) : "");
  }
  void yes_no(bool value) { cell(value ? "Yes" : "No"); }
  // An absent value leaves the cell empty, which keeps it apart from a known "No".
  void yes_no(std::optional<bool> value) { cell(value ? (*value ? "Yes" : "No") : ""); }

 private:
  std::string& out_;
  bool first_ = true;
};

// The weaker foot decides "Both": 15 and 20 give it, 14 and 20 give "Right". Equal feet below 15
// also come out as "Right", since left must be strictly greater.
std::string_view preferred_foot(std::optional<int64_t> left, std::optional<int64_t> right) {
  if (!left || !right) return "";
  if (std::min(*left, *right) >= 15) return "Both";
  return *left > *right ? "Left" : "Right";
}

// The limits are tested from the top down, so the first one reached wins: 14 is "Fairly Strong",
// 15 is "Strong". Zero and below give an empty cell, as an absent value does.
std::string_view foot_word(std::optional<int64_t> foot) {
  if (!foot || *foot <= 0) return "";
  if (*foot >= 18) return "Very Strong";
  if (*foot >= 15) return "Strong";
  if (*foot >= 12) return "Fairly Strong";
  if (*foot >= 9) return "Reasonable";
  if (*foot >= 5) return "Weak";
  return "Very Weak";
}

// A stored ability in stars, on the half-star ladder of the search's SQL: a
// negative value -k is a coded range read as the ability 20k - 15 (k up to
// 10) or 2k - 15.
std::string stars_of(std::optional<int64_t> stored) {
  if (!stored) return "";
  int64_t ability = *stored;
  if (ability < 0) {
    // A damaged value far below any code reads as the top of the ladder,
    // as the SQL's overflow to a real does.
    if (ability < -1'000'000) {
      // Set without negating or multiplying, which could overflow for the lowest 64-bit values.
      ability = INT64_MAX;
    } else {
      const int64_t k = -ability;
      // For example -3 reads as 20 * 3 - 15 = 45, and -85 as 2 * 85 - 15 = 155.
      ability = k <= 10 ? 20 * k - 15 : 2 * k - 15;
    }
  }
  // Starts at one half, so an ability below every step still gets "0.5". Six steps reached make 7
  // halves, written "3.5"; seven make 8, written "4".
  int halves = 1;
  for (int step : stars::HALF_STAR_STEPS)
    if (ability >= step) ++halves;
  return halves % 2 == 0 ? std::to_string(halves / 2) : fmt::format("{}.5", halves / 2);
}

// Needs both the status and the count; if either is absent, or the status is another word, the
// result is "Not recorded". Any count but 1 takes the plural form.
std::string future_move(const PlayerRow& row) {
  if (row.future_status && row.future_offer_count) {
    const int64_t count = *row.future_offer_count;
    if (*row.future_status == "offer")
      return count == 1 ? "Offer" : fmt::format("Offers from {} clubs", count);
    if (*row.future_status == "joins")
      return count == 1 ? "Agreed transfer" : fmt::format("Agreed with {} clubs", count);
  }
  return "Not recorded";
}

std::string retiring(const PlayerRow& row) {
  if (!row.retiring_on) return "";
  if (row.retiring_announced) return *row.retiring_on;
  return *row.retiring_on + " (not announced)";
}

// Rounded half away from zero and written whole; never "-0".
std::string whole(double value) {
  // std::round comes first because the format alone would round ties to even, 2.5 to "2" instead
  // of "3". Adding 0.0 turns the -0.0 that -0.4 rounds to into plain zero.
  return fmt::format("{:.0f}", std::round(value) + 0.0);
}

}  // namespace

CsvColumns csv_columns(const PlayerQuery& query, bool hide_hidden) {
  CsvColumns columns;
  columns.stars = query.sort.stars;
  columns.hide_hidden = hide_hidden;
  columns.attributes = query.attributes;
  // Keys without a definition are dropped here, which is what lets csv_header dereference
  // stats::stat(key) without a check.
  for (const std::string& key : query.stats)
    if (stats::stat(key)) columns.stats.push_back(key);
  return columns;
}

std::string csv_header(const CsvColumns& columns) {
  std::string out;
  Line line(out);
  for (size_t i = 0; i < FIXED_TITLES.size(); ++i) {
    // The star titles replace the others in place, so the number of columns is the same in both
    // modes.
    if (columns.stars && i == CA_TITLE)
      line.cell("Ability (stars)");
    else if (columns.stars && i == PA_TITLE)
      line.cell("Potential (stars)");
    else
      line.cell(FIXED_TITLES[i]);
  }
  for (const std::string& key : columns.attributes) line.cell(attribute_title(key));
  // Each stat takes two columns, matched by two cells in csv_line even when the player lacks the
  // stat.
  for (const std::string& key : columns.stats) {
    const std::string_view label = stats::stat(key)->label;
    line.cell(fmt::format("{} per 90", label));
    line.cell(fmt::format("{} percentile", label));
  }
  out += '\n';
  return out;
}

std::string csv_line(const PlayerRow& row, const CsvColumns& columns) {
  std::string out;
  Line line(out);
  line.text(row.name);
  line.number(row.age);
  line.cell(row.gender);
  line.text(row.nation);
  line.text(row.club_name);
  line.cell(row.club_state);
  line.text(row.positions);
  line.cell(preferred_foot(row.left_foot, row.right_foot));
  // Hiding changes the two foot cells from numbers to words; the preferred foot before them is
  // worked out from the numbers either way.
  if (columns.hide_hidden) {
    line.cell(foot_word(row.left_foot));
    line.cell(foot_word(row.right_foot));
  } else {
    line.number(row.left_foot);
    line.number(row.right_foot);
  }
  if (columns.stars) {
    line.cell(stars_of(row.ca));
    // Only the stars prefer reachable_pa when it is present; the plain number below is always
    // row.pa.
    line.cell(stars_of(row.reachable_pa ? row.reachable_pa : row.pa));
  } else {
    line.number(row.ca);
    line.number(row.pa);
  }
  if (row.club_state == "no_registration")
    line.cell("Free");
  else
    line.number(row.fee);
  line.text(row.value_state);
  // The estimate is written only when the row has no fee, so a line never shows both.
  line.number(row.fee ? std::nullopt : row.value_estimate);
  line.number(row.release_fee);
  line.number(row.wage);
  line.text(row.contract_end);
  // Unlike the yes_no cells, an absent value is spelled out as "Unknown" here.
  line.cell(row.on_loan ? (*row.on_loan ? "Yes" : "No") : "Unknown");
  line.text(row.loan_parent_name);
  line.cell(future_move(row));
  line.text(row.future_offer_clubs);
  line.text(row.future_date);
  line.text(row.transfer_interest);
  line.text(row.loan_interest);
  line.yes_no(row.fm_interested);
  line.yes_no(row.transfer_listed);
  line.yes_no(row.loan_listed);
  line.text(row.injured_until);
  // A count of zero leaves the cell empty instead of writing 0.
  line.number(row.ban_count > 0 ? std::optional<int64_t>(row.ban_count) : std::nullopt);
  line.cell(retiring(row));
  line.yes_no(row.shortlisted);
  line.yes_no(row.has_note);
  line.yes_no(row.in_fm_shortlist);
  line.cell(row.uid);
  line.text(row.team);
  for (const std::string& key : columns.attributes) {
    const auto found = row.attributes.find(key);
    // A missing attribute still takes its cell, or every later value would slide one column to the
    // left.
    line.cell(found == row.attributes.end() ? std::string() : whole(found->second));
  }
  for (const std::string& key : columns.stats) {
    const auto found = row.stats.find(key);
    if (found == row.stats.end()) {
      line.cell("");
      line.cell("");
      continue;
    }
    line.cell(fmt::format("{:.2f}", found->second.value));
    line.number(found->second.percentile);
  }
  out += '\n';
  return out;
}

// Applies the same quoting rule to one value, with no comma or newline added.
std::string csv_cell(std::string_view text) {
  std::string out;
  append_cell(out, text);
  return out;
}

// Returns the number of player lines, without the header. The header is written before the search
// is prepared, so a later error leaves the writer with output it has already taken.
Result<uint64_t> export_csv(qv::sqlite::Connection& db, const PlayerQuery& query,
                            const std::optional<std::string>& game_date,
                            const std::optional<interest::Target>& target,
                            const userdata::UserSets& user_sets, bool hide_hidden,
                            CsvWriter& writer, const CsvProgressFn& progress,
                            const FilterSources& sources) {
  const CsvColumns columns = csv_columns(query, hide_hidden);
  if (Result<void> written = writer.write(csv_header(columns)); !written)
    return std::move(written).error();

  // Every page of the export is this query at its own offset.
  PlayerQuery page_query = query;
  // Replaces the caller's own paging, so the export starts at the first match whichever page the
  // query asked for.
  page_query.offset = 0;
  page_query.limit = CSV_PAGE_SIZE;
  Result<PreparedSearch> prepared =
      prepare_pages(db, page_query, game_date, target, user_sets, sources);
  if (!prepared) return std::move(prepared).error();
  // These two refer into prepared, which has to stay alive and unchanged until the last page is
  // written.
  const Compiled& compiled = prepared->compiled;
  const std::string& order = prepared->order.page_order;
  // An attribute order kept in memory gives every match's rowid in order at
  // once, where SQL would sort them all before its first row.
  std::optional<PageIds> in_order;
  // An empty optional from role_page is no error: in_order stays empty, and the attribute order
  // or, failing that, the SQL statement takes over.
  if (prepared->kept.role) {
    Result<std::optional<PageIds>> all =
        role_page(db, effective_sort(db, page_query), *prepared->kept.role, UINT32_MAX, 0);
    if (!all) return std::move(all).error();
    in_order = std::move(*all);
  }
  if (!in_order && prepared->kept.attributes) {
    Result<std::optional<PageIds>> all = attribute_sort_page(
        db, effective_sort(db, page_query), compiled, *prepared->kept.attributes, UINT32_MAX, 0);
    if (!all) return std::move(all).error();
    in_order = std::move(*all);
  }
  // The search's own choice: with costly filters whose order needs a sort,
  // one pass gives the total as well.
  Result<PagePlan> plan = page_plan(db, compiled, order, CSV_PAGE_SIZE, 0);
  if (!plan) return std::move(plan).error();
  const bool window_count = *plan == PagePlan::window_count;

  return capture([&]() -> Result<uint64_t> {
    CsvProgress done;
    std::vector<int64_t> page;
    page.reserve(CSV_PAGE_SIZE);
    // Reads the full rows for the rowids gathered so far, empties the list for the next page, then
    // writes. Lines are counted one by one after each successful write, and progress is told once
    // per page.
    const auto write_page = [&]() -> Result<void> {
      Result<std::vector<PlayerRow>> rows =
          read_page_rows(db, *prepared, page_query, target, user_sets, page);
      if (!rows) return std::move(rows).error();
      page.clear();
      for (const PlayerRow& row : *rows) {
        if (Result<void> written = writer.write(csv_line(row, columns)); !written) return written;
        ++done.lines;
      }
      if (progress) progress(done);
      return {};
    };
    // Flushes as soon as the page is full, so page never outgrows the capacity reserved for it.
    const auto add = [&](int64_t rowid) -> Result<void> {
      page.push_back(rowid);
      return page.size() == CSV_PAGE_SIZE ? write_page() : Result<void>{};
    };
    // Writes the remainder that never filled a page. With no matches no page is written, so
    // progress is called here to let the caller still hear of the end.
    const auto last_page = [&]() -> Result<uint64_t> {
      if (!page.empty())
        if (Result<void> r = write_page(); !r) return std::move(r).error();
      if (done.lines == 0 && progress) progress(done);
      return done.lines;
    };
    if (in_order) {
      done.total = in_order->total;
      for (const int64_t rowid : in_order->rowids)
        if (Result<void> r = add(rowid); !r) return std::move(r).error();
      return last_page();
    }
    // Without the window column the total takes a query of its own, run first so that the first
    // progress call already has it.
    if (!window_count) done.total = match_count(db, compiled);
    qv::sqlite::Statement ids = db.prepare(
        fmt::format("SELECT rowid{} FROM players WHERE {} ORDER BY {}",
                    window_count ? ", count(*) OVER ()" : "", compiled.where_sql, order));
    bind_values(ids, compiled.params);
    while (ids.step()) {
      // The window count is the same on every row, so it is taken from the first alone. An empty
      // page isn't enough to tell that row, as the page is also empty after each flush; hence the
      // test on lines.
      if (window_count && page.empty() && done.lines == 0) done.total = ids.column_int(1);
      // A full page makes this call read player rows on the same connection while the ids
      // statement is still part way through its results.
      if (Result<void> r = add(ids.column_int(0)); !r) return std::move(r).error();
    }
    return last_page();
  });
}

}  // namespace qv::host::query
