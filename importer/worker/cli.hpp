// The worker's command line, parsed the way a standard argument parser does
// by default: long options with a value as "--opt VALUE" or "--opt=VALUE",
// unambiguous prefixes of long options, "-h"/"--help", and the parser's usage
// text, help text, error lines and exit statuses (0 for help, 2 for errors).
// A --source-sha256 that is not 64 hexadecimal digits is such an error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qv::importer::cli {

inline constexpr std::string_view PROG = "quorvane_import";

struct Arguments {
  std::optional<std::string> save;
  std::optional<std::string> out;
  std::optional<std::string> source_sha256;
  bool self_test = false;
};

// The parser ends the process instead of returning arguments: help shown, or
// a bad command line.
struct ExitRequest {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;
};

using ParseResult = std::variant<Arguments, ExitRequest>;

// `args` without the program name.
ParseResult parse(std::span<const std::string> args);

std::string usage();      // "usage: ..." lines, line feed included
std::string help_text();  // usage, a blank line, then the options

// The parser's error path with `message`: usage and
// "quorvane_import: error: <message>" on standard error, status 2.
ExitRequest error(std::string_view message);

// Writes the request's texts and ends the process with its status.
[[noreturn]] void finish(const ExitRequest& request);

// The process's command line: the arguments, or the end of the process.
Arguments parse_or_exit(int argc, const char* const* argv);

}  // namespace qv::importer::cli
