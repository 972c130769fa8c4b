/*
 * Turns a 64-bit mask into trait entries in ascending bit order, from a table built once out of
 * TRAITS and HIDDEN. A hidden bit yields nothing, even if it has a name; another bit without a
 * trait yields a placeholder.
 */
#include "importer/modules/traits/traits.hpp"

#include <string>

#include "common/error.hpp"

namespace qv::importer::traits {

namespace {

struct Lookup {
  std::array<std::string, 64> unknown_names;
  std::array<std::optional<Trait>, 64> by_bit;
  std::array<bool, 64> hidden{};
};

Lookup make_lookup() {
  Lookup out;
  for (int bit = 0; bit < 64; ++bit)
    out.unknown_names[static_cast<size_t>(bit)] = "Unknown trait (bit " + std::to_string(bit) + ")";
  for (int bit : HIDDEN) out.hidden[static_cast<size_t>(bit)] = true;
  for (const Trait& trait : TRAITS) {
    // The range is tested first because the bit then indexes by_bit; a slot already filled means a
    // duplicate.
    if (trait.bit < 0 || trait.bit > 63 || out.by_bit[static_cast<size_t>(trait.bit)])
      throw ValueError("trait table holds bit " + std::to_string(trait.bit) +
                       " twice or out of range");
    out.by_bit[static_cast<size_t>(trait.bit)] = trait;
  }
  return out;
}

const Lookup& lookup() {
  static const Lookup table = make_lookup();
  return table;
}

}  // namespace

// Builds the table early, so a bad trait list raises here and not in the first decode.
void start() {
  lookup();
}

std::vector<TraitEntry> decode(std::optional<uint64_t> bits) {
  std::vector<TraitEntry> out;
  if (!bits || *bits == 0) return out;
  const Lookup& table = lookup();
  for (size_t bit = 0; bit < 64; ++bit) {
    if (((*bits >> bit) & 1u) == 0 || table.hidden[bit]) continue;
    if (const auto& trait = table.by_bit[bit])
      out.push_back({static_cast<int64_t>(bit), trait->name, trait->source});
    else
      out.push_back({static_cast<int64_t>(bit), table.unknown_names[bit], UNKNOWN});
  }
  return out;
}

}  // namespace qv::importer::traits
