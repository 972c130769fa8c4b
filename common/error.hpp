// The error base of both programs. Every error the project raises carries an
// exact class name: the worker's error-code table and its failure messages
// match on that name, never on the type hierarchy.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One place in the code an error passed through (file and line).
struct CodeLocation {
  std::string file;
  unsigned line = 0;
};

// The class-name side of an error, for errors that must also derive from a
// standard type (a read past the end derives from std::out_of_range).
class NamedError {
 public:
  virtual ~NamedError() = default;
  virtual std::string_view class_name() const noexcept = 0;

  // Code locations from the outermost catching function down to the raise
  // point. The raise point is recorded at construction; catch sites that
  // report the error prepend themselves with `passed_through`.
  const std::vector<CodeLocation>& locations() const noexcept { return locations_; }
  void passed_through(std::source_location where);

 protected:
  explicit NamedError(std::source_location raised_at);

 private:
  std::vector<CodeLocation> locations_;
};

// The usual base: a runtime error with a class name.
class Error : public std::runtime_error, public NamedError {
 public:
  explicit Error(const std::string& message,
                 std::source_location raised_at = std::source_location::current());
};

// The class name of any exception: its own for project errors, a fixed name
// for a foreign std::exception.
inline constexpr std::string_view FOREIGN_ERROR_CLASS = "Exception";
std::string_view class_name_of(const std::exception& error) noexcept;

// Declares a project error type with its exact class name.
#define QV_DEFINE_ERROR(Name, Base)                                                 \
  class Name : public Base {                                                        \
   public:                                                                          \
    explicit Name(const std::string& message,                                       \
                  std::source_location raised_at = std::source_location::current()) \
        : Base(message, raised_at) {}                                               \
    std::string_view class_name() const noexcept override { return #Name; }         \
  }

// Kinds shared by the common units: a value of the wrong kind (a JSON map
// key that is a list, a checked accessor on another kind) and a value of the
// right kind but bad content (invalid UTF-8).
QV_DEFINE_ERROR(TypeError, Error);
QV_DEFINE_ERROR(ValueError, Error);

}  // namespace qv
