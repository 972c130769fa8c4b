/*
 * Turns the nation and competition tables into the dump's single line. names_dump_line parses both
 * tables, looks up the two sample records and passes pointers to their fields to record_form,
 * which sends each key and value through quoted_text. No state is kept between calls, and a
 * failure leaves as an exception before any text is returned.
 */
#include "importer/modules/gamedb_names/names_dump.hpp"

#include <utility>

#include "importer/modules/gamedb_names/lang_db.hpp"
#include "importer/modules/gamedb_names/name_tables.hpp"

namespace qv::importer::gamedb_names {

namespace {

std::string record_form(const std::vector<std::pair<std::string_view, const std::string*>>& keys) {
  std::string out = "{";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted_text(keys[i].first) + ": " + quoted_text(*keys[i].second);
  }
  return out + "}";
}

}  // namespace

std::string quoted_text(std::string_view text) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  const bool single = text.find('\'') != std::string_view::npos;
  const bool dbl = text.find('"') != std::string_view::npos;
  // Double quotes are used only where they save escaping: Côte d'Ivoire stands between double
  // quotes, while a text holding both kinds keeps single quotes and has each ' escaped.
  const char quote = single && !dbl ? '"' : '\'';
  std::string out(1, quote);
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte of 0x80 or more is negative and would pass the c < 0x20
    // test as a char.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == quote) {
      out += '\\';
      out += ch;
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // High half first: 0x1F is written as \x1f.
      out += DIGITS[c >> 4];
      out += DIGITS[c & 15];
    } else {
      out += ch;  // UTF-8 stands as it is
    }
  }
  out += quote;
  return out;
}

std::string names_dump_line(const std::vector<std::string>& tables) {
  if (tables.size() < 2)
    throw LangDbError("the language database holds " + std::to_string(tables.size()) +
                      " complete tables; the nation and competition tables need 2");
  const auto nations = parse_nations(tables[0]);
  const bool nicknames = has_nicknames(tables[0]);
  const auto [comps, comp_end] = parse_comps(tables[1]);

  std::string nation = "None";
  if (auto it = nations.find(SAMPLE_NATION); it != nations.end()) {
    const NationNameSet& r = it->second;
    // The pointers refer to strings inside nations, which must outlive the record_form call.
    std::vector<std::pair<std::string_view, const std::string*>> keys = {
        {"name", &r.name},
        {"short", &r.short_name},
        {"abbr", &r.abbr},
        {"adjective", &r.adjective}};
    // A table without nicknames leaves the key out instead of showing an empty one.
    if (nicknames) keys.emplace_back("nickname", &r.nickname);
    nation = record_form(keys);
  }
  std::string comp = "None";
  if (auto it = comps.find(SAMPLE_COMPETITION); it != comps.end()) {
    const CompetitionNameSet& r = it->second;
    comp = record_form({{"name", &r.name}, {"short", &r.short_name}, {"abbr", &r.abbr}});
  }
  return std::to_string(nations.size()) + " " + std::to_string(comps.size()) + " comp-end " +
         std::to_string(comp_end) + " " + std::to_string(tables[1].size()) + " 765= " + nation +
         " first " + comp + "\n";
}

}  // namespace qv::importer::gamedb_names
