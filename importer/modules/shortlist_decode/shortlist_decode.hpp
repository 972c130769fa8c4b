// The shortlist decoder's interface: the worker loads shortlist_decode.so by
// name (MODULE_NAME) and walks the human manager's lists in the bytes of a
// save's "scout_man" section with `walk_all`.
//
// `walk_all` raises the decoder's own error on unexpected bytes and an error
// when the section does not begin with its 6-byte block marker; a walk never
// returns part of the lists. `Walk` is the importer's view of a walk (each
// list's type, name and entries, which are always set); the full records the
// dump prints are in walk.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamesave/scan.hpp"

namespace qv::importer::shortlist_decode {

inline constexpr std::string_view MODULE_NAME = "shortlist_decode";

// A date as the section stores it: the day of the year (low 9 bits of the
// packed day), the slot (the bits above them) and the year.
struct DateTriple {
  int64_t day_of_year = 0;
  int64_t slot = 0;
  int64_t year = 0;
  bool operator==(const DateTriple&) const = default;
};

struct Entry {
  int64_t pid = 0;  // the player's person index plus 1
  DateTriple added;
  DateTriple other;  // the expiry date
  bool operator==(const Entry&) const = default;
};

struct List {
  int64_t type = 0;  // 0: a player shortlist
  std::string name;  // raw bytes
  std::optional<std::vector<Entry>> entries;
  bool operator==(const List&) const = default;
};

struct Walk {
  std::vector<List> lists;  // in section order
};

struct Module {
  std::function<Walk(gamesave::ByteView scout_man)> walk_all;
};

}  // namespace qv::importer::shortlist_decode
