// AppError: the host's one error value. Every host operation that can fail
// returns its result or an AppError (Result<T>). Three variants wrap an error
// of SQLite, of the operating system or of the JSON library, each with a fixed
// code; the fourth carries a code constant (error_codes.hpp) and a message for
// the user. The text form is what diagnostic lines print and what the page
// shows; the JSON form {"code", "message"} is what a failed command's call is
// rejected with and what an "import" event carries.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/expected.hpp"

namespace qv::host {

// The error object with which the page bridge rejects a command's call: its
// value is the AppError's JSON form.
struct IpcError {
  nlohmann::ordered_json value;
};

class AppError {
 public:
  enum class Kind { Database, File, Data, Coded };

  // The wrapped kinds convert without further ado, so a library failure can be
  // passed up unchanged.
  AppError(qv::sqlite::SqliteError error) : v_(std::move(error)) {}
  AppError(std::error_code error) : v_(FileError{error}) {}
  AppError(const std::filesystem::filesystem_error& error) : v_(FileError{error.code()}) {}
  AppError(const nlohmann::json::exception& error) : v_(DataError{error.what()}) {}

  // The coded variant. `code` is one of the constants of error_codes.hpp.
  static AppError coded(std::string_view code, std::string message);
  // The File variant from an errno value.
  static AppError file(int errno_value);

  Kind kind() const noexcept;
  std::string_view code() const noexcept;
  // "database error: …", "file error: …", "data error: …", or a coded error's
  // message alone.
  std::string text() const;
  // {"code": …, "message": <text form>}, exactly those two members in order.
  nlohmann::ordered_json to_json() const;
  // Consumes the error.
  IpcError to_ipc_error() &&;

  // The wrapped errors, for callers that look closer (null for other kinds).
  const qv::sqlite::SqliteError* database_error() const noexcept;
  const std::error_code* file_error() const noexcept;

 private:
  struct FileError {
    std::error_code code;
  };
  struct DataError {
    std::string text;
  };
  struct Coded {
    std::string_view code;
    std::string message;
  };
  explicit AppError(Coded coded) : v_(std::move(coded)) {}

  std::variant<qv::sqlite::SqliteError, FileError, DataError, Coded> v_;
};

std::ostream& operator<<(std::ostream& out, const AppError& error);

template <class T>
using Result = Expected<T, AppError>;

namespace detail {
template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Expected<T, AppError>> : std::true_type {};

template <class R>
struct as_result {
  using type = Result<R>;
};
template <class T>
struct as_result<Expected<T, AppError>> {
  using type = Expected<T, AppError>;
};
}  // namespace detail

// The Result type of calling F with Args: F's own Result, or Result<its value>.
template <class F, class... Args>
using result_of_t = typename detail::as_result<std::invoke_result_t<F, Args...>>::type;

// Runs `f` and turns the library exceptions that the wrapped variants stand
// for (SqliteError, filesystem and system errors, JSON errors) into an
// AppError. `f` returns a plain value or a Result; other exceptions pass on.
template <class F, class... Args>
result_of_t<F, Args...> capture(F&& f, Args&&... args) {
  using R = std::invoke_result_t<F, Args...>;
  try {
    if constexpr (std::is_void_v<R>) {
      std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
      return {};
    } else {
      return std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
    }
  } catch (const qv::sqlite::SqliteError& e) {
    return AppError(e);
  } catch (const std::filesystem::filesystem_error& e) {
    return AppError(e);
  } catch (const std::system_error& e) {
    return AppError(e.code());
  } catch (const nlohmann::json::exception& e) {
    return AppError(e);
  }
}

}  // namespace qv::host
