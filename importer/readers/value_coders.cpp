/*
 * Gives the non-template coders their bodies: name folding and date formatting are handed on to
 * the common code, while label choice and lower-casing happen here.
 */
#include "importer/readers/value_coders.hpp"

#include "common/name_key.hpp"

namespace qv::importer {

std::string name_key(std::optional<std::string_view> text) {
  if (!text || text->empty()) return {};
  // The qualification matters: a bare name_key would find this namespace's own overload, which
  // accepts a string_view, and recurse without end.
  return qv::name_key(*text);
}

std::string coded(const gamesave::Coded& value) {
  if (value.label && !value.label->name.empty() && value.label->name != "UNKNOWN") {
    std::string name = value.label->name;
    for (char& c : name) {
      // Only ASCII capitals change, independent of locale, so "Loan_Listed" becomes "loan_listed".
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
  }
  if (value.raw) return "raw:" + std::to_string(*value.raw);
  return value.text();
}

std::string coded(std::string_view text) {
  return std::string(text);
}

std::string coded(int64_t value) {
  return std::to_string(value);
}

std::string iso(const Date& value) {
  return value.iso();
}

std::string iso(const DateTime& value) {
  return value.iso();
}

std::string ident(std::string_view value) {
  return std::string(value);
}

}  // namespace qv::importer
