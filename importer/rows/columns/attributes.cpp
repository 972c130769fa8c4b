// Position, foot, trait and record JSON columns of a row.
#include <charconv>
#include <string>
#include <vector>

#include "importer/readers/value_coders.hpp"
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {
namespace {

// Position codes in the reader's order, upper case, blank-separated; no
// positions give the empty text, never NULL.
std::string position_text(const std::vector<gamesave::Coded>& positions) {
  std::string out;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) out += ' ';
    for (char c : coded(positions[i]))
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return out;
}

std::string trait_names(const std::vector<traits::TraitEntry>& entries) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += entries[i].name;
  }
  return out;
}

// The same text as the general writer gives for the list of entries, built
// straight into one string: this runs once per player.
std::string traits_json(const std::vector<traits::TraitEntry>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const traits::TraitEntry& e = entries[i];
    out += i > 0 ? ", {\"bit\": " : "{\"bit\": ";
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, e.bit);
    out.append(buf, res.ptr);
    out += ", \"name\": ";
    json::write_string(out, e.name);
    out += ", \"source\": ";
    json::write_string(out, e.source);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace

void fill_attribute_columns(const RunState& /*run*/, const gamesave::PlayerRecord& p,
                            const PlayerValues& v, PlayerRow& row) {
  row[col("natural_positions")] = position_text(p.natural_positions);
  row[col("accomplished_positions")] = position_text(p.accomplished_positions);
  row[col("left_foot")] = p.left_foot;
  row[col("right_foot")] = p.right_foot;
  row[col("traits")] = trait_names(v.traits);
  // An absent record gives the text null, not NULL.
  row[col("positions_json")] = flat_json(p.positions);
  row[col("attributes_json")] = flat_json(p.attributes);
  row[col("raw_attributes_json")] = v.raw_attrs ? flat_json(*v.raw_attrs) : std::string("null");
  row[col("personality_json")] = flat_json(p.personality);
  row[col("traits_json")] = traits_json(v.traits);
}

}  // namespace qv::importer::rows
