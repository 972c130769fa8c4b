/*
 * Builds the host's error value and derives its outward forms from one variant. kind() reads which
 * alternative is held, code() and text() branch on it, and to_json() combines both, so the JSON
 * message always equals the text form.
 */
#include "host/core/error.hpp"

#include <cerrno>
#include <ostream>

namespace qv::host {

// Only a view of `code` is stored, so its characters must outlive the error; the message is owned.
AppError AppError::coded(std::string_view code, std::string message) {
  return AppError(Coded{code, std::move(message)});
}

AppError AppError::file(int errno_value) {
  return AppError(std::error_code(errno_value, std::generic_category()));
}

AppError::Kind AppError::kind() const noexcept {
  // The cast holds only while Kind lists its enumerators in the order of v_'s alternatives: index
  // 1 is FileError and Kind::File. Reorder both together.
  return static_cast<Kind>(v_.index());
}

std::string_view AppError::code() const noexcept {
  switch (kind()) {
    case Kind::Database:
      return codes::DATABASE;
    case Kind::File:
      return codes::FILE;
    case Kind::Data:
      return codes::DATA;
    case Kind::Coded:
      break;
  }
  // Reached for Kind::Coded alone, as the other kinds returned above.
  return std::get<Coded>(v_).code;
}

std::string AppError::text() const {
  switch (kind()) {
    case Kind::Database:
      return std::string("database error: ") + std::get<qv::sqlite::SqliteError>(v_).what();
    case Kind::File:
      return "file error: " + std::get<FileError>(v_).code.message();
    case Kind::Data:
      return "data error: " + std::get<DataError>(v_).text;
    case Kind::Coded:
      break;
  }
  return std::get<Coded>(v_).message;
}

nlohmann::ordered_json AppError::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = std::string(code());
  out["message"] = text();
  return out;
}

IpcError AppError::to_ipc_error() && {
  return IpcError{to_json()};
}

const qv::sqlite::SqliteError* AppError::database_error() const noexcept {
  return std::get_if<qv::sqlite::SqliteError>(&v_);
}

const std::error_code* AppError::file_error() const noexcept {
  const auto* file = std::get_if<FileError>(&v_);
  return file ? &file->code : nullptr;
}

std::ostream& operator<<(std::ostream& out, const AppError& error) {
  return out << error.text();
}

}  // namespace qv::host
