/*
 * Records the places an error was raised and passed through, and finds the class name of a caught
 * exception.
 */
#include "common/error.hpp"

namespace qv {

NamedError::NamedError(std::source_location raised_at) {
  locations_.push_back({raised_at.file_name(), static_cast<unsigned>(raised_at.line())});
}

void NamedError::passed_through(std::source_location where) {
  locations_.insert(locations_.begin(),
                    CodeLocation{where.file_name(), static_cast<unsigned>(where.line())});
}

Error::Error(const std::string& message, std::source_location raised_at)
    : std::runtime_error(message), NamedError(raised_at) {}

std::string_view class_name_of(const std::exception& error) noexcept {
  // The pointer form of dynamic_cast yields null for a foreign exception instead of throwing, as
  // noexcept needs.
  if (const auto* named = dynamic_cast<const NamedError*>(&error)) return named->class_name();
  return FOREIGN_ERROR_CLASS;
}

}  // namespace qv
