/*
 * Turns a player's hidden traits into one personality label. Two JSON texts, or two parsed
 * objects, are reduced to optional integer slots, build turns the slots into Traits or rejects
 * them, and label picks the text by an ordered list of rules. The whole-table pass, the SQL
 * function and the Traits factories share build, and the pass and the SQL function share label, so
 * they agree on the same player. A player with incomplete data has no label, which is not an
 * error.
 */
#include "host/models/personality.hpp"

#include <limits>
#include <string>

#include "host/models/personality_scan.hpp"

namespace qv::host::personality {
namespace {

using qv::sqlite::ValueType;

// The keys read from each object, in the order of the slots below.
constexpr std::array<std::string_view, 7> PERSONALITY_KEYS = {
    "ambition",      "loyalty",     "pressure",   "professionalism",
    "sportsmanship", "temperament", "controversy"};
constexpr std::array<std::string_view, 2> ATTRIBUTE_KEYS = {"determination", "leadership"};

// One optional per key, at the key's index. An empty slot means that no usable integer was found.
template <size_t N>
using Slots = std::array<std::optional<int64_t>, N>;

// The value of a member when it is an integer in the signed 64-bit range.
std::optional<int64_t> integer_of(const Json& value) {
  // Unsigned comes first because nlohmann's is_number_integer is true for unsigned values as well.
  // Without the range check, 9223372036854775808 would turn negative in the conversion. A fraction
  // such as 15.0 is no integer here and gives none.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

// Anything but an object leaves every slot empty, which build then rejects for its missing traits.
template <size_t N>
Slots<N> slots_of(const Json& object, const std::array<std::string_view, N>& keys) {
  Slots<N> out;
  if (!object.is_object()) return out;
  for (size_t i = 0; i < N; ++i) {
    const auto it = object.find(std::string(keys[i]));
    if (it != object.end()) out[i] = integer_of(*it);
  }
  return out;
}

template <size_t N>
std::optional<Slots<N>> stream_slots(std::string_view text,
                                     const std::array<std::string_view, N>& keys) {
  Slots<N> slots;
  if (!scan_integer_members(text, keys, slots)) return std::nullopt;
  return slots;
}

// Slots are addressed by number, so the order of both key lists must match the assignments here.
// The first six personality traits and determination are required. The others have defaults:
// controversy 10, leadership 0 and age 0. In label, a missing age therefore counts as 22 or
// younger.
std::optional<Traits> build(const Slots<7>& p, const Slots<2>& a, std::optional<int64_t> age,
                            bool female) {
  for (size_t i = 0; i < 6; ++i)
    if (!p[i]) return std::nullopt;
  if (!a[0]) return std::nullopt;
  Traits t;
  t.ambition = *p[0];
  t.loyalty = *p[1];
  t.pressure = *p[2];
  t.professionalism = *p[3];
  t.sportsmanship = *p[4];
  t.temperament = *p[5];
  t.controversy = p[6].value_or(10);
  t.determination = *a[0];
  t.leadership = a[1].value_or(0);
  t.age = age.value_or(0);
  t.female = female;
  return t;
}

// The parsed slots of both texts, or none when either is not JSON.
struct Parsed {
  Slots<7> personality;
  Slots<2> attributes;
};

// Keeps only integers, so the result does not depend on the texts staying alive.
std::optional<Parsed> parse_both(std::string_view personality, std::string_view attributes) {
  std::optional<Slots<7>> p = stream_slots(personality, PERSONALITY_KEYS);
  if (!p) return std::nullopt;
  std::optional<Slots<2>> a = stream_slots(attributes, ATTRIBUTE_KEYS);
  if (!a) return std::nullopt;
  return Parsed{*p, *a};
}

// The entry of PERSONALITY_LABELS with that text; a name missing from the
// list does not compile.
consteval std::string_view named(std::string_view name) {
  // Returns the list's own entry, not the argument, so a label always refers to static text.
  for (std::string_view known : PERSONALITY_LABELS)
    if (known == name) return known;
  throw "not a personality label";
}

}  // namespace

std::optional<Traits> Traits::from_json(const Json& personality, const Json& attributes,
                                        std::optional<int64_t> age, bool female) {
  return build(slots_of(personality, PERSONALITY_KEYS), slots_of(attributes, ATTRIBUTE_KEYS), age,
               female);
}

std::optional<Traits> Traits::from_texts(std::string_view personality, std::string_view attributes,
                                         std::optional<int64_t> age, bool female) {
  const std::optional<Parsed> parsed = parse_both(personality, attributes);
  if (!parsed) return std::nullopt;
  return build(parsed->personality, parsed->attributes, age, female);
}

// The first matching rule wins, so the order is part of the meaning, and moving a rule changes
// labels. A determination of 18 that gets past the leadership block ends at Driven or Determined,
// for instance, even with a pressure of 17 that would fit Resilient further down.
std::string_view label(const Traits& t) {
  // Rules guarded by this are passed over for female players, who go on to the later rules.
  const bool male = !t.female;
  if (t.ambition >= 12 && t.determination >= 14 && t.professionalism >= 15 &&
      t.sportsmanship >= 15 && t.loyalty >= 15 && t.temperament >= 15 && t.pressure >= 14)
    return named("Model Citizen");
  if (t.determination >= 14 && t.professionalism >= 14 && t.ambition >= 14 && t.temperament <= 9)
    return named("Perfectionist");
  if (male && t.professionalism <= 10 && t.temperament <= 4) return named("Temperamental");
  const bool professional = t.professionalism >= 18 && t.temperament >= 10;
  // Up to 22, leadership is not looked at, and a professionalism of 20 still reads Professional.
  // Above 22, a leadership of 19 or 20 always ends in one of the three leader labels, so the rules
  // below never see such a player.
  if (t.age <= 22) {
    if (professional) return named("Professional");
  } else if (t.leadership <= 18) {
    if (professional)
      return (t.professionalism == 20 ? named("Model Professional") : named("Professional"));
  } else {
    if (t.determination == 20 && t.leadership == 20) return named("Born Leader");
    if (t.sportsmanship >= 18 && t.temperament >= 18) return named("Natural Leader");
    return named("Leader");
  }
  if (t.determination >= 18) return (t.ambition >= 12 ? named("Driven") : named("Determined"));
  if (male && t.professionalism <= 4 && t.determination <= 9)
    return (t.professionalism == 1 ? named("Slack") : named("Casual"));
  if (male && t.loyalty <= 6 && t.ambition >= 16)
    return (t.loyalty <= 3 ? named("Mercenary") : named("Fickle"));
  if (t.ambition >= 16 && t.loyalty <= 9)
    return (t.ambition == 20 ? named("Very Ambitious") : named("Ambitious"));
  if (male && t.ambition <= 5 && t.loyalty >= 11) return named("Unambitious");
  if (t.determination <= 9 && t.sportsmanship >= 18)
    return (t.sportsmanship == 20 ? named("Honest") : named("Sporting"));
  if (male && t.sportsmanship <= 4 && t.determination >= 11)
    return (t.sportsmanship == 1 ? named("Unsporting") : named("Realist"));
  if (male && t.determination <= 5 && t.ambition <= 9)
    return (t.determination == 1 ? named("Easily Discouraged") : named("Low Determination"));
  if (t.ambition <= 7 && t.loyalty >= 18)
    return (t.loyalty == 20 ? named("Very Loyal") : named("Loyal"));
  // Determination is 15 to 17 here, since 18 and above has already returned.
  if (t.determination >= 15 && t.pressure >= 17)
    return (t.pressure == 20 ? named("Iron Willed") : named("Resilient"));
  if (male && t.determination <= 9 && t.pressure <= 3)
    return (t.pressure == 1 ? named("Spineless") : named("Low Self Belief"));
  if (t.temperament >= 10 && t.pressure >= 15) {
    if (t.sportsmanship >= 15) return named("Light-Hearted");
    return (t.professionalism >= 11 ? named("Spirited") : named("Jovial"));
  }
  if (t.determination >= 15)
    return (t.professionalism >= 15 ? named("Resolute") : named("Fairly Determined"));
  // What is left has no striking combination, so one high trait decides, in this fixed order:
  // professionalism 15 with loyalty 17 gives Fairly Professional. With none at 15 the result is
  // Balanced, so every Traits gets a label.
  if (t.professionalism >= 15) return named("Fairly Professional");
  if (t.ambition >= 15) return named("Fairly Ambitious");
  if (t.loyalty >= 15) return named("Fairly Loyal");
  if (t.sportsmanship >= 15) return named("Fairly Sporting");
  return named("Balanced");
}

// Gives one entry per row of the query, with an empty text where a column is NULL, the JSON does
// not parse or a required trait is missing. An exception inside capture becomes the error of the
// Result, so a failure yields no partial list.
Result<Labels> compute_labels(qv::sqlite::Connection& db) {
  return capture([&] {
    Labels out;
    qv::sqlite::Statement stmt = db.prepare(LABEL_ROWS_QUERY);
    while (stmt.step()) {
      const std::optional<int64_t> rowid = stmt.column_int_or_null(0);
      if (!rowid) throw qv::sqlite::SqliteError("a players rowid is NULL");
      std::optional<std::string_view> text;
      const std::optional<std::string_view> personality = stmt.column_text_or_null(1);
      const std::optional<std::string_view> attributes = stmt.column_text_or_null(2);
      if (personality && attributes) {
        if (const std::optional<Parsed> parsed = parse_both(*personality, *attributes)) {
          // A NULL compares unequal, so a player of unknown sex is judged by the male rules.
          const bool female = stmt.column_text_or_null(4) == "Female";
          const std::optional<int64_t> age = stmt.column_int_or_null(3);
          if (const std::optional<Traits> traits =
                  build(parsed->personality, parsed->attributes, age, female))
            text = label(*traits);
        }
      }
      out.emplace_back(*rowid, text);
    }
    return out;
  });
}

// Makes label callable from SQL as vm_personality, with personality JSON, attributes JSON, age and
// sex as its arguments.
Result<void> register_function(qv::sqlite::Connection& db) {
  return capture([&] {
    db.create_function("vm_personality", 4, [](qv::sqlite::FunctionCall& call) {
      auto text_or_null = [&](int arg) {
        const ValueType type = call.type(arg);
        return type == ValueType::Text || type == ValueType::Null;
      };
      const ValueType age_type = call.type(2);
      // Types are checked before the NULL test, so a wrong type is an error even when another
      // argument is NULL. An age of 20.5 is such an error, while a NULL age is accepted.
      if (!text_or_null(0) || !text_or_null(1) || !text_or_null(3) ||
          (age_type != ValueType::Integer && age_type != ValueType::Null))
        return call.error("vm_personality: an argument has the wrong type");
      if (call.type(0) == ValueType::Null || call.type(1) == ValueType::Null)
        return call.result_null();
      const std::optional<int64_t> age =
          age_type == ValueType::Integer ? std::optional<int64_t>(call.int_at(2)) : std::nullopt;
      const bool female = call.type(3) == ValueType::Text && call.text_at(3) == "Female";
      const std::optional<Traits> traits =
          Traits::from_texts(call.text_at(0), call.text_at(1), age, female);
      if (!traits) return call.result_null();
      // The text can be handed over as static because label returns entries of the constant label
      // list.
      call.result_static_text(label(*traits));
    });
  });
}

}  // namespace qv::host::personality
