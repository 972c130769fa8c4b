/*
 * Turns a finished shortlist walk into text, a line for the section and then a line for each list.
 * Most values come from the scan, but the number before a list and its filter bytes are read again
 * from the section, so the scan and the section passed in must belong together. Small helpers
 * render each kind of value in the style of Python literals, and list_line joins the results
 * behind their labels.
 */
#include "importer/modules/shortlist_decode/dump.hpp"

#include <algorithm>

namespace qv::importer::shortlist_decode {

namespace {

// The prev value prints only below this; larger ones are not a count.
constexpr uint32_t PREV_LIMIT = 1000;
constexpr size_t FILTER_BYTES = 8;

char quote_for(std::string_view text) {
  const bool single = text.find('\'') != std::string_view::npos;
  const bool dbl = text.find('"') != std::string_view::npos;
  return single && !dbl ? '"' : '\'';
}

// Escapes just the backslash and the chosen quote: a'b prints as "a'b", while a'b"c prints as
// 'a\'b"c'. Other bytes go out raw, unlike in byte_string_form.
std::string tag_form(std::string_view tag) {
  const char quote = quote_for(tag);
  std::string out(1, quote);
  for (char c : tag) {
    if (c == '\\' || c == quote) out += '\\';
    out += c;
  }
  out += quote;
  return out;
}

std::string pairs_form(const std::vector<ShortlistPair>& pairs) {
  std::string out = "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + tag_form(pairs[i].tag) + ", " + std::to_string(pairs[i].value) + ")";
  }
  return out + "]";
}

std::string date_form(const ShortlistDate& d) {
  return "(" + std::to_string(d.day_of_year) + ", " + std::to_string(d.slot) + ", " +
         std::to_string(d.year) + ")";
}

std::string flag_form(bool value) {
  return value ? "True" : "False";
}

std::string hex_form(uint64_t value) {
  return "0x" + hex(value);
}

template <class T>
std::string optional_form(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "None";
}

std::string list_line(const ShortlistList& l, Bytes d) {
  const ShortlistHeader& h = l.header;
  std::string prev = "-";
  // A list that starts within the first 4 bytes has no whole number before it, so nothing is read
  // and the dash stays. A value of 999 is printed; 1000 leaves the dash as well.
  if (h.start >= 4) {
    const uint32_t value = load<uint32_t>(d, h.start - 4);
    if (value < PREV_LIMIT) prev = std::to_string(value);
  }
  // Both ends are clamped to the section, so a filter near the end gives fewer bytes or none. With
  // filter_at 95 in 100 bytes, `from` is 96 and `to` is 100, which leaves 4 bytes.
  const size_t from = std::min(h.filter_at + 1, d.size());
  const size_t to = std::min(h.filter_at + 1 + FILTER_BYTES, d.size());
  const std::string filter(reinterpret_cast<const char*>(d.data()) + from, to - from);
  // `rest` can be absent, and then both of its values print as None.
  const std::optional<uint32_t> n68 = l.rest ? std::optional<uint32_t>(l.rest->n68) : std::nullopt;
  const std::optional<unsigned> f8 = l.rest ? std::optional<unsigned>(l.rest->f8) : std::nullopt;

  // Labels and values alternate, and a new field needs both. Pairs and dates hold blanks of their
  // own, so splitting a line at blanks does not give back the fields.
  const std::string values[] = {
      "  @",      hex_form(h.start),
      "type",     std::to_string(h.type),
      "prev_u32", prev,
      "filter",   byte_string_form(filter),
      "name",     byte_string_form(h.name),
      "pairs",    pairs_form(l.tail.pairs),
      "entries",  std::to_string(l.tail.entries.size()),
      "n50",      std::to_string(l.tail.n50),
      "v98",      std::to_string(l.tail.v98.size()),
      "n68",      optional_form(n68),
      "f48",      std::to_string(h.f48),
      "ffc",      std::to_string(h.ffc),
      "ffd",      std::to_string(h.ffd),
      "f100",     std::to_string(h.f100),
      "f101",     std::to_string(h.f101),
      "rd8",      std::to_string(h.rd8),
      "date",     date_form(h.date),
      "opaque",   flag_form(l.opaque_tail),
      "f8",       optional_form(f8),
  };
  std::string line;
  for (const std::string& v : values) {
    if (!line.empty()) line += ' ';
    line += v;
  }
  return line + '\n';
}

}  // namespace

std::string byte_string_form(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  const char quote = quote_for(bytes);
  std::string out = "b";
  out += quote;
  for (char ch : bytes) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could be negative and index
    // DIGITS out of range.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += ch;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // Tab, newline and carriage return are below 0x20 too, so their short forms have to be
      // tested before this. Two digits are written even for small values: 0x05 gives \x05, 0xE9
      // gives \xe9.
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += DIGITS[c >> 4];
      out += DIGITS[c & 15];
    } else {
      out += ch;
    }
  }
  out += quote;
  return out;
}

std::string dump_text(const ShortlistScan& scan, Bytes section) {
  std::string out = "human id " + std::to_string(scan.human) + " " + hex_form(scan.human) +
                    " lists " + std::to_string(scan.lists.size()) + " section " +
                    std::to_string(section.size()) + "\n";
  for (const ShortlistList& l : scan.lists) out += list_line(l, section);
  return out;
}

}  // namespace qv::importer::shortlist_decode
