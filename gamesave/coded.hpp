// Enumeration values as the save stores them: the raw code and, when the
// package knows the code, the label it stands for. TextCode is the form of
// enumerations whose members' values are texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gamesave {

// An enumeration member: its name ("TRANSFER_LISTED", "UNKNOWN") and value.
struct Label {
  std::string name;
  int64_t value = 0;
  bool operator==(const Label&) const = default;
};

struct Coded {
  std::optional<Label> label;  // absent when the code is not a known member
  std::optional<int64_t> raw;  // the code as stored; absent when not stored

  // Display text: the label's name, else the raw code in decimal, else "".
  std::string text() const {
    if (label) return label->name;
    if (raw) return std::to_string(*raw);
    return {};
  }
  bool operator==(const Coded&) const = default;
};

// An enumeration member whose value is text ("overall", "typed", "nation"):
// callers compare `value`; `raw` is the code as stored.
struct TextCode {
  std::string value;
  std::optional<int64_t> raw;
  bool operator==(const TextCode&) const = default;
};

}  // namespace gamesave
