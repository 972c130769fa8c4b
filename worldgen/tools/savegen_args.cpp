/*
 * Turns the argument list into the options for a world and its files, or into one error message. A
 * single pass from left to right fills SavegenArgs and returns at the first bad argument. Rules
 * that involve two options wait until the pass is over, because options may come in either order.
 * Nothing here touches the disk; paths are compared as text.
 */
#include "worldgen/tools/savegen_args.hpp"

#include <charconv>
#include <filesystem>
#include <set>

#include "worldgen/variants.hpp"

namespace gamesave::tools {
namespace {

// Accepts digits alone: a sign, a space, trailing text as in "12x" or a value too large for T
// gives nullopt. Refusing "-" here, which from_chars would take for a signed T, lets callers test
// just the upper limit.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ParsedArgs fail(std::string message) {
  return ParsedArgs{std::nullopt, std::move(message)};
}

}  // namespace

ParsedArgs parse_savegen_args(const std::vector<std::string>& argv) {
  SavegenArgs a;
  std::set<std::string> seen;
  for (size_t i = 0; i < argv.size(); ++i) {
    std::string name = argv[i];
    std::optional<std::string> inline_value;
    if (name.rfind("--", 0) == 0)
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        name.resize(eq);
      }
    const bool takes_value = name == "--out" || name == "--lang-db" || name == "--players" ||
                             name == "--seed" || name == "--variant" || name == "--advance-days";
    const bool is_switch = name == "--truncate" || name == "--bad-checksum" ||
                           name == "--foreign-build" || name == "--duplicate-person" ||
                           name == "--old-nation-records" || name == "--unowned-staff" ||
                           name == "--duplicate-staff-uid" || name == "--unvalidated-build" ||
                           name == "--help" || name == "-h";
    if (!takes_value && !is_switch) {
      if (name.rfind("-", 0) == 0) return fail("unknown option " + name);
      return fail("unexpected argument \"" + name + "\"");
    }
    // The name has lost its "=value" by now, so "--seed 1 --seed=2" counts as a repeat.
    if (!seen.insert(name).second) return fail("option " + name + " given twice");
    if (is_switch) {
      // Tests for presence, not content: "--truncate=" is refused too.
      if (inline_value) return fail("option " + name + " takes no value");
      if (name == "--truncate") a.write.truncate = true;
      if (name == "--bad-checksum") a.write.bad_checksum = true;
      if (name == "--foreign-build") a.write.foreign_build = true;
      if (name == "--duplicate-person") a.write.duplicate_person = true;
      if (name == "--old-nation-records") a.nation_version = worldgen::LANG_DB_OLD_NATION_VERSION;
      if (name == "--unowned-staff") a.world.unowned_staff = true;
      if (name == "--duplicate-staff-uid") a.world.duplicate_staff_uid = true;
      if (name == "--unvalidated-build") a.world.build = std::string(worldgen::UNVALIDATED_BUILD);
      if (name == "--help" || name == "-h") a.help = true;
      continue;
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else {
      if (i + 1 >= argv.size()) return fail("option " + name + " needs a value");
      // Takes the next argument as it stands, even one that starts with "--", and moves i past it
      // so the loop does not read it as an option.
      value = argv[++i];
    }
    if (name == "--out" || name == "--lang-db") {
      // An empty path must not get through, since an empty out or lang_db means that file was not
      // asked for.
      if (value.empty()) return fail(name + " needs a path");
      (name == "--out" ? a.out : a.lang_db) = value;
    } else if (name == "--variant") {
      const std::optional<worldgen::VariantShapes> shapes = worldgen::variant_shapes(value);
      if (!shapes) {
        std::string names;
        for (std::string_view n : worldgen::VARIANT_NAMES)
          names += (names.empty() ? "" : ", ") + std::string(n);
        return fail("--variant must be one of " + names + ", not \"" + value + "\"");
      }
      a.write.variants = *shapes;
    } else if (name == "--players") {
      const auto n = parse_number<size_t>(value);
      if (!n || *n > worldgen::MAX_PLAYERS)
        return fail("--players must be a whole number from 0 to " +
                    std::to_string(worldgen::MAX_PLAYERS) + ", not \"" + value + "\"");
      a.world.players = *n;
    } else if (name == "--advance-days") {
      const auto n = parse_number<int>(value);
      if (!n || *n > worldgen::MAX_ADVANCE_DAYS)
        return fail("--advance-days must be a whole number from 0 to " +
                    std::to_string(worldgen::MAX_ADVANCE_DAYS) + ", not \"" + value + "\"");
      a.world.advance_days = *n;
    } else {
      // Only --seed is left for this branch; a new option with a value needs its own branch above,
      // or it would set the seed. The whole uint64_t range is valid, so parsing is the only check.
      const auto s = parse_number<uint64_t>(value);
      if (!s)
        return fail("--seed must be a whole number from 0 to 18446744073709551615, not \"" + value +
                    "\"");
      a.world.seed = *s;
    }
  }
  // Help skips the checks below, so "--help" works without a path, but a bad argument anywhere in
  // the list has already failed.
  if (a.help) return ParsedArgs{a, {}};
  if (a.out.empty() && a.lang_db.empty()) return fail("--out PATH or --lang-db PATH is required");
  // The version differs from its default only after --old-nation-records, which affects nothing
  // but the language database.
  if (a.lang_db.empty() && a.nation_version != worldgen::LANG_DB_NATION_VERSION)
    return fail("--old-nation-records needs --lang-db PATH");
  if (a.write.foreign_build && a.world.build == worldgen::UNVALIDATED_BUILD)
    return fail("--foreign-build and --unvalidated-build name two builds");
  // Normalising makes "x/../a.dat" equal to "a.dat". An empty lang_db needs no test of its own, as
  // a non-empty path never normalises to an empty one.
  if (!a.out.empty() && std::filesystem::path(a.out).lexically_normal() ==
                            std::filesystem::path(a.lang_db).lexically_normal())
    return fail("--out and --lang-db name the same file");
  return ParsedArgs{a, {}};
}

}  // namespace gamesave::tools
