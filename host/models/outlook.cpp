/*
 * Projects how far a player's ca climbs towards pa by next year and by age 24, using yearly rates
 * by age scaled for personality, training facilities and playing time. context reads the facts
 * shared by all rows, inputs turns a row of OUTLOOK_SELECT into an OutlookInputs, and estimate
 * builds the ranges and explained factors that to_json writes out. compute covers the players
 * table and keeps just the middle figure at 24. Both paths go through total_multiplier and grow,
 * which keeps their figures equal, so a change to the arithmetic belongs in those shared helpers.
 */
#include "host/models/outlook.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace qv::host::outlook {
namespace {

using qv::sqlite::ValueType;

// The projection runs for 24 minus the age in years. At 24 that is zero and above it negative, and
// in both cases grow takes no step and the figure stays at ca.
constexpr int64_t PEAK_AGE = 24;

// The numeric top-level members named `keys` of a JSON object text, read
// without building a document. A member counts when its (last) value is any
// JSON number; a text that is not one JSON value leaves every slot empty.
template <size_t N>
class NumberMembers : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Only a reference to the keys is kept, so the array must outlive the reader.
  explicit NumberMembers(const std::array<std::string_view, N>& keys) : keys_(keys) {}

  std::array<std::optional<double>, N> read(std::string_view text) {
    slots_.fill(std::nullopt);
    if (read_flat(text)) return slots_;
    // The flat pass may have filled slots before it gave up: in {"ambition": 12, "x": [1]} it
    // stores 12 and then stops at the bracket. Slots and parser state therefore start afresh.
    slots_.fill(std::nullopt);
    depth_ = 0;
    top_is_object_ = false;
    member_ = -1;
    // Members read before a fault are dropped too, so a broken text never gives a partial result.
    if (!nlohmann::json::sax_parse(text, this)) slots_.fill(std::nullopt);
    return slots_;
  }

  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return number(v); }
  bool string(string_t&) override { return other(); }
  bool binary(binary_t&) override { return other(); }
  bool start_object(std::size_t) override {
    open(true);
    return true;
  }
  // Only keys directly inside the top object can select a slot. A nested key resets the member, so
  // its value goes nowhere.
  bool key(string_t& key) override {
    member_ = -1;
    if (depth_ == 1 && top_is_object_)
      for (size_t i = 0; i < N; ++i)
        if (key == keys_[i]) member_ = static_cast<int>(i);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open(false);
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

 private:
  // The container itself is the value of the pending key, so it empties that slot and uses the key
  // up before the depth rises. In {"ambition": [7]} the 7 then finds no member to fill.
  void open(bool object) {
    if (depth_ == 0) top_is_object_ = object;
    other();
    ++depth_;
  }
  bool close() {
    --depth_;
    return true;
  }
  // A value at the top level of the object: its member's slot takes it.
  bool number(double v) {
    if (member_ >= 0) slots_[member_] = v;
    member_ = -1;
    return true;
  }
  bool other() {
    // The last value of a repeated key wins, so a text or null after a number empties the slot
    // again.
    if (member_ >= 0) slots_[member_].reset();
    member_ = -1;
    return true;
  }

  // The stored texts are flat objects of plain keys and numbers, read here
  // in one pass without the parser's per-key copies and calls. Anything
  // else (an escape, a byte above ASCII, a nested value, a number that
  // does not fit, any fault) returns false, and the full parser decides.
  bool read_flat(std::string_view text) {
    // All the helpers below move this one cursor and do not put it back on failure, so a failed
    // step has to end the whole pass.
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto skip_space = [&] {
      while (at != end && (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r')) ++at;
    };
    const auto take = [&](char c) {
      skip_space();
      if (at == end || *at != c) return false;
      ++at;
      return true;
    };
    // A string of plain ASCII after its opening quote, up to the closing one.
    const auto plain_string = [&](std::string_view& out) {
      // The result is a view into the text, not a copy. A backslash ends the pass because an
      // escaped key could still spell one of the wanted names.
      const char* const from = at;
      while (at != end && *at != '"') {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c >= 0x80 || c == '\\') return false;
        ++at;
      }
      if (at == end) return false;
      out = std::string_view(from, static_cast<size_t>(at - from));
      ++at;
      return true;
    };
    // The length is compared first so that the view cannot reach past the end. A longer word such
    // as "trueish" passes here but fails at the comma or brace expected next.
    const auto literal = [&](std::string_view word) {
      if (static_cast<size_t>(end - at) < word.size() || std::string_view(at, word.size()) != word)
        return false;
      at += word.size();
      return true;
    };
    const auto digits = [&] {
      const char* const from = at;
      while (at != end && *at >= '0' && *at <= '9') ++at;
      return static_cast<size_t>(at - from);
    };
    // A JSON number; whole ones of up to 18 digits are exact as integers,
    // others go through from_chars, correctly rounded as the parser's own.
    const auto number = [&](double& out) {
      const char* const from = at;
      const bool negative = at != end && *at == '-';
      if (negative) ++at;
      if (at == end) return false;
      const char* const whole_from = at;
      const size_t whole_digits = digits();
      // JSON allows a single 0 but no leading zeros, so 0 and 0.5 pass while 01 is refused.
      if (whole_digits == 0 || (*whole_from == '0' && whole_digits > 1)) return false;
      bool integral = true;
      if (at != end && *at == '.') {
        ++at;
        if (digits() == 0) return false;
        integral = false;
      }
      if (at != end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at != end && (*at == '+' || *at == '-')) ++at;
        if (digits() == 0) return false;
        integral = false;
      }
      // Eighteen nines are still below the 64-bit limit of about 9.2e18, so the sum in the loop
      // cannot overflow.
      if (integral && whole_digits <= 18) {
        int64_t v = 0;
        for (const char* d = whole_from; d != at; ++d) v = v * 10 + (*d - '0');
        out = static_cast<double>(negative ? -v : v);
        return true;
      }
      // A number out of range, such as 1e999, gives an error here and leaves the decision to the
      // full parser.
      const auto [stop, error] = std::from_chars(from, at, out);
      return error == std::errc() && stop == at;
    };

    if (!take('{')) return false;
    skip_space();
    // The empty object is handled apart because the loop insists on a key, which is also how it
    // refuses a trailing comma.
    if (at != end && *at == '}') {
      ++at;
    } else {
      for (;;) {
        std::string_view key;
        if (!take('"') || !plain_string(key) || !take(':')) return false;
        skip_space();
        if (at == end) return false;
        // A key that is not wanted keeps -1; its value must still be well formed, but it is not
        // stored.
        int member = -1;
        for (size_t i = 0; i < N; ++i)
          if (key == keys_[i]) member = static_cast<int>(i);
        const char c = *at;
        if (c == '-' || (c >= '0' && c <= '9')) {
          double v = 0;
          if (!number(v)) return false;
          if (member >= 0) slots_[member] = v;
        } else {
          std::string_view ignored;
          // The opening quote is stepped over first, as plain_string starts after it. A nested
          // object or array matches no case and ends the pass.
          const bool other = c == '"'   ? (++at, plain_string(ignored))
                             : c == 't' ? literal("true")
                             : c == 'f' ? literal("false")
                             : c == 'n' ? literal("null")
                                        : false;
          if (!other) return false;
          if (member >= 0) slots_[member].reset();
        }
        if (take(',')) continue;
        if (!take('}')) return false;
        break;
      }
    }
    // Only white space may follow the closing brace; other trailing text goes to the full parser.
    skip_space();
    return at == end;
  }

  const std::array<std::string_view, N>& keys_;
  std::array<std::optional<double>, N> slots_;
  int depth_ = 0;
  bool top_is_object_ = false;
  // The slot waiting for the next value, or -1 when the last key was not wanted or its value has
  // been taken.
  int member_ = -1;
};

// The order fixes the slot numbers: read_inputs takes slot 0 as professionalism and slot 1 as
// ambition.
constexpr std::array<std::string_view, 2> PERSONALITY_KEYS = {"professionalism", "ambition"};
constexpr std::array<std::string_view, 1> ATTRIBUTE_KEYS = {"determination"};

// "+5", "-5" or two digits, as a month or a day is written.
std::optional<int> two_character_number(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() != 2) return std::nullopt;
  if ((text[0] == '+' || text[0] == '-') && digit(text[1]))
    return text[0] == '-' ? -(text[1] - '0') : text[1] - '0';
  if (digit(text[0]) && digit(text[1])) return (text[0] - '0') * 10 + (text[1] - '0');
  return std::nullopt;
}

double limit(double x, double low, double high) {
  // NaN comes out as the low bound.
  if (x > high) return high;
  return x >= low ? x : low;
}

// Halves away from zero, as every figure shown to the user.
int64_t nearest(double x) {
  return static_cast<int64_t>(std::round(x));
}

// A real with no decimal places, halves away from zero (and never "-0").
std::string whole(double x) {
  // Rounding -0.3 gives a negative zero, and adding 0.0 makes it a plain one.
  return fmt::format("{:.0f}", std::round(x) + 0.0);
}

// Both bounds are inclusive, and only multipliers strictly between 0.95 and 1.05 are neutral.
std::string_view effect_of(double multiplier) {
  if (multiplier >= 1.05) return "helps";
  if (multiplier <= 0.95) return "holds back";
  return "neutral";
}

// The multiplier of 1.0 matches what total_multiplier uses for a missing value, so the listed
// factors agree with the total.
Factor unknown(std::string_view name, std::string_view detail) {
  return Factor{name, std::string(detail), "unknown", 1.0};
}

// The mean of the personality values the save has, in the order the
// detail names them; none without any.
std::optional<double> personality_mean(const OutlookInputs& in) {
  double sum = 0;
  int count = 0;
  for (const std::optional<double>* value : {&in.professionalism, &in.determination, &in.ambition})
    if (*value) {
      sum += **value;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / count;
}

// A straight line from 0.75 at a mean of 1 to 1.25 at 20, crossing 1.0 at 10.5.
double personality_multiplier(double mean) {
  return 0.75 + 0.5 * (mean - 1) / 19;
}

// The same shape with a smaller spread: 0.85 at a rating of 1, 1.15 at 20, and about 1.07 at 15.
double training_multiplier(double rating) {
  return 0.85 + 0.3 * (rating - 1) / 19;
}

struct PlayingTime {
  std::string_view label;
  double multiplier = 1.0;
};

// None when no player of the snapshot has season minutes.
std::optional<PlayingTime> playing_time(const OutlookInputs& in) {
  if (!in.minutes_known) return std::nullopt;
  // Minutes are measured against 3000 for a full season, scaled to the part already played: 900
  // minutes at half the season are 900 / 1500 = 0.6, which is regular. The floor of 0.1 keeps the
  // divisor at 300 or more when the season has barely begun.
  const double share = in.season_minutes / (3000 * limit(in.season_progress, 0.1, 1.0));
  if (share >= 0.5) return PlayingTime{"Regular", 1.15};
  if (share >= 0.2) return PlayingTime{"Some", 1.0};
  // Below a share of 0.2 the age decides: little play costs most from 19 on, less at 18, and
  // nothing below that.
  if (in.age >= 19) return PlayingTime{"Little", 0.85};
  if (in.age == 18) return PlayingTime{"Little", 0.92};
  return PlayingTime{"Little, normal at this age", 1.0};
}

// The three factors' product within its bounds; an unknown factor counts 1.
double total_multiplier(const OutlookInputs& in) {
  const std::optional<double> mean = personality_mean(in);
  const std::optional<PlayingTime> time = playing_time(in);
  // With personality values and ratings from 1 to 20 the product runs from about 0.54 to 1.65, so
  // in that range only the upper bound takes effect.
  return limit((mean ? personality_multiplier(*mean) : 1.0) *
                   (in.training_facilities ? training_multiplier(*in.training_facilities) : 1.0) *
                   (time ? time->multiplier : 1.0),
               0.5, 1.5);
}

bool has_outlook(const OutlookInputs& in) {
  return in.age <= OUTLOOK_AGE_LIMIT && in.age >= 10 && in.ca < in.pa;
}

Factor personality_factor(const OutlookInputs& in) {
  const std::optional<double> mean = personality_mean(in);
  if (!mean) return unknown("Personality", "Not in the save");
  std::string detail;
  const std::pair<std::string_view, const std::optional<double>*> values[] = {
      {"Professionalism", &in.professionalism},
      {"Determination", &in.determination},
      {"Ambition", &in.ambition}};
  // Missing values are left out of the text as they are of the mean. Professionalism 12 and
  // ambition 16 alone give a mean of 14 and a multiplier of about 1.09, which helps.
  for (const auto& [name, value] : values) {
    if (!*value) continue;
    if (!detail.empty()) detail += ", ";
    detail += fmt::format("{} {}", name, whole(**value));
  }
  const double multiplier = personality_multiplier(*mean);
  return Factor{"Personality", std::move(detail), effect_of(multiplier), multiplier};
}

Factor training_factor(const OutlookInputs& in) {
  if (!in.training_facilities)
    return unknown("Training facilities", "Not in the save for this club");
  const double rating = *in.training_facilities;
  const double multiplier = training_multiplier(rating);
  std::string detail = whole(rating) + "/20";
  if (in.club_name) detail += " at " + *in.club_name;
  return Factor{"Training facilities", std::move(detail), effect_of(multiplier), multiplier};
}

Factor playing_time_factor(const OutlookInputs& in) {
  const std::optional<PlayingTime> time = playing_time(in);
  if (!time) return unknown("Playing time", "No season stats in this save yet");
  return Factor{
      "Playing time",
      fmt::format("{}: {} club minutes this season", time->label, whole(in.season_minutes)),
      effect_of(time->multiplier), time->multiplier};
}

// The estimate after `years` years at `k` times the scaled growth rates.
int64_t grow(const OutlookInputs& in, double k, double multiplier, int64_t years) {
  // Each year closes a share of the gap that remains, at the rate for that year's age. With a
  // scaled rate of 0.2, a ca of 100 and a pa of 150 the value goes to 110 and then to 118. Capping
  // the rate at 1 keeps a step from passing pa.
  double v = static_cast<double>(in.ca);
  const double pa = static_cast<double>(in.pa);
  for (int64_t i = 0; i < years; ++i)
    v += std::min(1.0, k * multiplier * growth_rate(in.age + i)) * std::max(0.0, pa - v);
  // Rounding waits until the last year so that fractions carry over from one year to the next.
  return std::min(nearest(v), in.pa);
}

// Low and high are the same growth at three quarters and five quarters of the rate; the middle one
// uses 1.0, as compute does.
Range project(const OutlookInputs& in, double multiplier, int64_t years) {
  return Range{grow(in, 0.75, multiplier, years), grow(in, 1.0, multiplier, years),
               grow(in, 1.25, multiplier, years)};
}

nlohmann::ordered_json range_json(const Range& r) {
  return nlohmann::ordered_json{{"low", r.low}, {"mid", r.mid}, {"high", r.high}};
}

enum class ClubName { Wanted, Unused };

// The inputs of one row of OUTLOOK_SELECT; throws on a column of the wrong
// type.
std::optional<OutlookInputs> read_inputs(const qv::sqlite::Statement& row, bool minutes_known,
                                         double season_progress, ClubName club_name) {
  const std::optional<int64_t> age = row.column_int_or_null(1);
  const std::optional<int64_t> ca = row.column_int_or_null(2);
  const std::optional<int64_t> pa = row.column_int_or_null(3);
  // A row without one of these three gives no inputs, which is not an error.
  if (!age || !ca || !pa) return std::nullopt;
  OutlookInputs in;
  in.age = *age;
  in.ca = *ca;
  in.pa = *pa;
  if (const std::optional<std::string_view> text = row.column_text_or_null(4)) {
    NumberMembers<PERSONALITY_KEYS.size()> reader(PERSONALITY_KEYS);
    const auto values = reader.read(*text);
    in.professionalism = values[0];
    in.ambition = values[1];
  }
  if (const std::optional<std::string_view> text = row.column_text_or_null(5)) {
    NumberMembers<ATTRIBUTE_KEYS.size()> reader(ATTRIBUTE_KEYS);
    in.determination = reader.read(*text)[0];
  }
  // A missing figure counts as no minutes played. Whether that says anything about the player is
  // left to minutes_known, which is about the whole snapshot.
  in.season_minutes = static_cast<double>(row.column_int_or_null(6).value_or(0));
  switch (row.column_type(7)) {
    case ValueType::Null:
      break;
    case ValueType::Integer:
    case ValueType::Real:
      in.training_facilities = row.column_double(7);
      break;
    default:
      throw qv::sqlite::SqliteError("training_facilities is neither a number nor NULL");
  }
  const std::optional<std::string_view> name = row.column_text_or_null(8);
  if (name && club_name == ClubName::Wanted) in.club_name = std::string(*name);
  in.minutes_known = minutes_known;
  in.season_progress = season_progress;
  return in;
}

// Lets compute report a failure of context as a database error: one that already is passes
// unchanged, another is rebuilt with the same text.
AppError as_database_error(AppError error) {
  if (error.kind() == AppError::Kind::Database) return error;
  return AppError(qv::sqlite::SqliteError(error.text()));
}

}  // namespace

// Ages up to 16 use the first rate and ages from 25 the tenth, while 19 uses index 3. The clamp
// relies on the table having at least ten entries.
double growth_rate(int64_t age) noexcept {
  return OUTLOOK_GROWTH_RATES[static_cast<size_t>(std::clamp<int64_t>(age - 16, 0, 9))];
}

Result<OutlookContext> context(qv::sqlite::Connection& db) {
  return capture([&] {
    OutlookContext out;
    qv::sqlite::Statement minutes =
        db.prepare("SELECT EXISTS (SELECT 1 FROM players WHERE season_minutes IS NOT NULL)");
    out.minutes_known = minutes.step() && minutes.column_int(0) != 0;
    // Extracting the root of the JSON value strips the quotes around the stored date.
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    // Without a date the season progress keeps the default of OutlookContext, while minutes_known
    // is already set.
    if (!date.step()) return out;
    const std::optional<std::string_view> text = date.column_text_or_null(0);
    if (!text) return out;
    int months = 0, days = 0;
    // The month sits at characters 5 and 6. Adding 5 modulo 12 starts the season in July: July
    // gives 0, January 6 and June 11.
    if (text->size() >= 7)
      if (const std::optional<int> month = two_character_number(text->substr(5, 2)))
        months = (*month + 5) % 12;
    if (text->size() >= 10)
      if (const std::optional<int> day = two_character_number(text->substr(8, 2))) days = *day - 1;
    // The 16th of January gives (6 + 15 / 30) / 12, about 0.54. The limits hold odd parts, such as
    // a day written 99 or a signed month, within 0 to 1.
    out.season_progress = limit((months + days / 30.0) / 12.0, 0.0, 1.0);
    return out;
  });
}

// The row must come from OUTLOOK_SELECT, because the columns are read by position. An empty
// optional means that age, ca or pa is missing.
Result<std::optional<OutlookInputs>> inputs(const qv::sqlite::Statement& row, bool minutes_known,
                                            double season_progress) {
  return capture(
      [&] { return read_inputs(row, minutes_known, season_progress, ClubName::Wanted); });
}

std::optional<Outlook> estimate(const OutlookInputs& in) {
  if (!has_outlook(in)) return std::nullopt;
  Outlook out;
  out.factors = {personality_factor(in), training_factor(in), playing_time_factor(in)};
  const double total = total_multiplier(in);
  out.age = in.age;
  out.ca = in.ca;
  out.pa = in.pa;
  out.next_year = project(in, total, 1);
  // At 23 this equals the range for next year, as one year remains; at 24 all three figures are ca
  // itself.
  out.at_peak_age = project(in, total, PEAK_AGE - in.age);
  out.peak_age = PEAK_AGE;
  // Rounded to two decimals for display only; the projections above use the full value.
  out.multiplier = static_cast<double>(nearest(total * 100)) / 100;
  return out;
}

Result<Pairs> compute(qv::sqlite::Connection& db) {
  Result<OutlookContext> ctx = context(db);
  if (!ctx) return as_database_error(std::move(ctx).error());
  return capture([&]() -> Result<Pairs> {
    Pairs out;
    // The condition spares reading rows that cannot have an outlook. has_outlook is still checked
    // below, as the lower age bound of 10 is not in the query.
    qv::sqlite::Statement rows = db.prepare(
        fmt::format("{} WHERE p.age <= {} AND p.pa > p.ca", OUTLOOK_SELECT, OUTLOOK_AGE_LIMIT));
    // Only the middle estimate at 24 is kept: the factors' texts and the
    // club's name are never made.
    while (rows.step()) {
      const std::optional<int64_t> rowid = rows.column_int_or_null(0);
      // The result is keyed by rowid, so a missing one fails the whole run instead of dropping the
      // player.
      if (!rowid) throw qv::sqlite::SqliteError("a players rowid is NULL");
      const std::optional<OutlookInputs> in =
          read_inputs(rows, ctx->minutes_known, ctx->season_progress, ClubName::Unused);
      if (!in || !has_outlook(*in)) continue;
      out.emplace_back(*rowid, grow(*in, 1.0, total_multiplier(*in), PEAK_AGE - in->age));
    }
    // The condition added to the query sets no order, so the pairs are sorted by rowid here.
    std::sort(out.begin(), out.end());
    return out;
  });
}

// The ordered JSON type writes the members in the order they are listed. Starting from an explicit
// array makes an empty list of factors come out as [] and not as null.
nlohmann::ordered_json to_json(const Outlook& outlook) {
  nlohmann::ordered_json factors = nlohmann::ordered_json::array();
  for (const Factor& f : outlook.factors)
    factors.push_back(nlohmann::ordered_json{{"name", f.name},
                                             {"detail", f.detail},
                                             {"effect", f.effect},
                                             {"multiplier", f.multiplier}});
  return nlohmann::ordered_json{{"age", outlook.age},
                                {"ca", outlook.ca},
                                {"pa", outlook.pa},
                                {"nextYear", range_json(outlook.next_year)},
                                {"atPeakAge", range_json(outlook.at_peak_age)},
                                {"peakAge", outlook.peak_age},
                                {"factors", std::move(factors)},
                                {"multiplier", outlook.multiplier}};
}

}  // namespace qv::host::outlook
