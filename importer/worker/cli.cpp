/*
 * Turns a command line into Arguments or an ExitRequest, with one option table behind the parser,
 * the usage and the help. parse() wraps run(), which first classifies the arguments before any
 * "--" and then walks them from left to right, storing values and switches in the Arguments it was
 * given. A bad command line leaves run() as a ParseError, which parse() turns into the request
 * that error() builds. Only finish() ends the process, so parse() can be called on its own.
 */
#include "importer/worker/cli.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qv::importer::cli {
namespace {

enum class Kind { Help, Value, Flag };

// One row of the option table. The member pointer must agree with the kind, because run() follows
// `value` for Kind::Value and `flag` for Kind::Flag; Help needs neither.
struct Option {
  std::vector<std::string_view> strings;  // "-h", "--help"
  std::string_view metavar;               // for options with a value
  std::string_view help;
  Kind kind;
  std::optional<std::string> Arguments::*value = nullptr;
  bool Arguments::*flag = nullptr;
};

// In the order the usage and the help list them.
const std::array<Option, 5>& options() {
  // One static table, so the Option pointers kept in Classified stay valid and run() can compare
  // options by address. A new row can make a working prefix ambiguous: "--o" means "--out" only
  // while no other option starts that way.
  static const std::array<Option, 5> table = {{
      {{"-h", "--help"}, "", "show this help message and exit", Kind::Help},
      {{"--save"}, "SAVE", "", Kind::Value, &Arguments::save},
      {{"--out"}, "OUT", "", Kind::Value, &Arguments::out},
      {{"--source-sha256"}, "SOURCE_SHA256", "", Kind::Value, &Arguments::source_sha256},
      {{"--self-test"},
       "",
       "check the runtime and helpers, then exit",
       Kind::Flag,
       nullptr,
       &Arguments::self_test},
  }};
  return table;
}

// The help formatter's line width when the output is not a terminal.
constexpr size_t TEXT_WIDTH = 78;
// Help texts start at this column at the latest; a longer invocation pushes its text to the next
// line.
constexpr size_t MAX_HELP_POSITION = 24;

std::string option_name(const Option& option) {
  std::string out;
  for (std::string_view s : option.strings) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

// Shows only the first spelling: "[-h]", or "[--save SAVE]" for an option with a value.
std::string usage_part(const Option& option) {
  std::string part = "[" + std::string(option.strings.front());
  if (option.kind == Kind::Value) part += " " + std::string(option.metavar);
  return part + "]";
}

// Raised inside the parser; becomes the error exit.
struct ParseError {
  std::string message;
};

// A text the way the parser quotes it in messages.
std::string quoted(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Double quotes only when the text has a single quote and no double one. With both present,
  // single quotes are used and the inner ones get a backslash.
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  // As unsigned char, bytes from 0x80 up do not fall under the c < 0x20 test and pass through
  // unchanged.
  for (unsigned char c : text) {
    if (c == quote || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

bool looks_like_negative_number(std::string_view arg) {
  // -5, -.5, -1.25 (not -1e3)
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::string_view rest = arg.substr(1);
  const size_t point = rest.find('.');
  auto digits = [](std::string_view s) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (point == std::string_view::npos) return digits(rest);
  // Digits may be absent before the point but not after it: "-.5" passes, "-5." fails because
  // point + 1 equals the size.
  return digits(rest.substr(0, point)) && point + 1 < rest.size() && digits(rest.substr(point + 1));
}

// What one argument is, settled before any option acts. `option` is set only for Known. An empty
// explicit_arg ("--save=") differs from none ("--save"): the first stores an empty value, the
// second makes run() look at the next argument.
struct Classified {
  enum { Positional, Known, Unknown } kind = Positional;
  const Option* option = nullptr;
  std::string_view option_string;
  std::optional<std::string> explicit_arg;
};

const Option* exact(std::string_view s, std::string_view* matched = nullptr) {
  for (const Option& option : options()) {
    for (std::string_view candidate : option.strings) {
      if (candidate == s) {
        if (matched) *matched = candidate;
        return &option;
      }
    }
  }
  return nullptr;
}

// Tries an exact spelling, then the part before the first "=", then prefixes, so "--save=a=b"
// gives --save the value "a=b". Only a text that matches no option is judged by its looks.
Classified classify(std::string_view arg) {
  if (arg.empty() || arg[0] != '-') return {};
  std::string_view matched;
  if (const Option* option = exact(arg, &matched)) {
    return {Classified::Known, option, matched, std::nullopt};
  }
  if (arg.size() == 1) return {};
  const size_t eq = arg.find('=');
  if (eq != std::string_view::npos) {
    if (const Option* option = exact(arg.substr(0, eq), &matched)) {
      return {Classified::Known, option, matched, std::string(arg.substr(eq + 1))};
    }
  }

  // Prefixes: "--sa" for "--save"; "-hx" as "-h" with "x" attached.
  std::vector<Classified> found;
  if (arg[1] == '-') {
    const std::string_view prefix = arg.substr(0, eq);
    std::optional<std::string> explicit_arg;
    if (eq != std::string_view::npos) explicit_arg = std::string(arg.substr(eq + 1));
    for (const Option& option : options()) {
      for (std::string_view candidate : option.strings) {
        if (candidate.starts_with(prefix)) {
          found.push_back({Classified::Known, &option, candidate, explicit_arg});
        }
      }
    }
  } else {
    for (const Option& option : options()) {
      for (std::string_view candidate : option.strings) {
        if (candidate == arg.substr(0, 2)) {
          found.push_back({Classified::Known, &option, candidate, std::string(arg.substr(2))});
        } else if (candidate.starts_with(arg)) {
          found.push_back({Classified::Known, &option, candidate, std::nullopt});
        }
      }
    }
  }
  // Matches are listed in table order. This is thrown while run() is still classifying, so no
  // option has acted yet.
  if (found.size() > 1) {
    std::string matches;
    for (const Classified& c : found) {
      if (!matches.empty()) matches += ", ";
      matches += c.option_string;
    }
    throw ParseError{"ambiguous option: " + std::string(arg) + " could match " + matches};
  }
  if (found.size() == 1) return found.front();

  // A negative number or a text with a space counts as plain although it starts with a dash, so
  // "--save -5" works. The rest is Unknown, which run() does not accept as a separate value.
  if (looks_like_negative_number(arg)) return {};
  if (arg.find(' ') != std::string_view::npos) return {};
  return {Classified::Unknown, nullptr, arg, std::nullopt};
}

bool is_sha256_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Fills `parsed`; an exit request when the parser ends the process early.
std::optional<ExitRequest> run(std::span<const std::string> args, Arguments& parsed) {
  // Everything after the first "--" is a plain argument; the marker itself
  // never serves as an option's value.
  std::vector<Classified> kinds(args.size());
  // Stays at args.size() without a "--", so the test i + 1 < marker below also keeps kinds[i + 1]
  // in bounds.
  size_t marker = args.size();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      marker = i;
      break;
    }
    kinds[i] = classify(args[i]);
  }

  // Collected instead of thrown at once: a later "-h" still shows the help, and a later option
  // without its value is reported first.
  std::vector<std::string_view> extras;
  for (size_t i = 0; i < args.size();) {
    const Classified& c = kinds[i];
    if (i >= marker || c.kind != Classified::Known) {
      extras.push_back(args[i]);
      ++i;
      continue;
    }
    const Option& option = *c.option;
    const std::string name = option_name(option);
    if (option.kind == Kind::Value) {
      if (c.explicit_arg) {
        parsed.*(option.value) = *c.explicit_arg;
        i += 1;
      } else if (i + 1 < marker && kinds[i + 1].kind == Classified::Positional) {
        parsed.*(option.value) = args[i + 1];
        i += 2;
      } else {
        throw ParseError{"argument " + name + ": expected one argument"};
      }
      continue;
    }

    // A switch: text attached to "-h" is read as more single-letter switches.
    if (c.explicit_arg) {
      std::string attached = *c.explicit_arg;
      const bool short_form = c.option_string.size() > 1 && c.option_string[1] != '-';
      // Takes off one letter per round. "-hh" arrives as "-h" with "h" attached, which names the
      // same option and leaves nothing. "-hhx" fails on the remaining "x"; "--help=x" and "-h="
      // fail in the first round.
      while (true) {
        if (!short_form || attached.empty()) {
          throw ParseError{"argument " + name + ": ignored explicit argument " + quoted(attached)};
        }
        std::string next = "-";
        next += attached[0];
        if (exact(next) != &option) {
          throw ParseError{"argument " + name + ": ignored explicit argument " + quoted(attached)};
        }
        attached.erase(0, 1);
        if (attached.empty()) break;
      }
    }
    // Returns at once, so later options do not act and the extras gathered so far go unreported.
    if (option.kind == Kind::Help) return ExitRequest{help_text(), "", 0};
    parsed.*(option.flag) = true;
    ++i;
  }

  if (!extras.empty()) {
    std::string message = "unrecognized arguments:";
    for (std::string_view extra : extras) {
      message += ' ';
      message += extra;
    }
    throw ParseError{message};
  }
  // The digest is only stored, so a wrong one would pass unnoticed through a
  // whole import; refuse it before any work.
  if (parsed.source_sha256 && !is_sha256_digest(*parsed.source_sha256))
    throw ParseError{"argument --source-sha256: expected 64 hexadecimal digits"};
  return std::nullopt;
}

}  // namespace

std::string usage() {
  const std::string prefix = "usage: ";
  std::vector<std::string> parts = {std::string(PROG)};
  for (const Option& option : options()) parts.push_back(usage_part(option));

  std::string one_line;
  for (const std::string& part : parts) one_line += (one_line.empty() ? "" : " ") + part;
  if (prefix.size() + one_line.size() <= TEXT_WIDTH) return prefix + one_line + "\n";

  // Too long: continuation lines line up under the first option.
  const std::string indent(prefix.size() + PROG.size() + 1, ' ');
  std::vector<std::string> lines;
  std::string line;
  // One less than the prefix, because each part is counted with a leading space and the first has
  // none. The program name brings the count to 22 and "[--out OUT]" to 53; the next part would
  // make 85, over 78, and starts a new line.
  size_t line_len = prefix.size() - 1;
  for (const std::string& part : parts) {
    if (line_len + 1 + part.size() > TEXT_WIDTH && !line.empty()) {
      lines.push_back(line);
      line.clear();
      line_len = indent.size() - 1;
    }
    line += (line.empty() ? "" : " ") + part;
    line_len += part.size() + 1;
  }
  if (!line.empty()) lines.push_back(line);

  std::string out = prefix + lines.front() + "\n";
  for (size_t i = 1; i < lines.size(); ++i) out += indent + lines[i] + "\n";
  return out;
}

std::string help_text() {
  struct Row {
    std::string invocation;
    std::string_view help;
  };
  std::vector<Row> rows;
  size_t widest = 0;
  for (const Option& option : options()) {
    std::string invocation;
    for (std::string_view s : option.strings) {
      if (!invocation.empty()) invocation += ", ";
      invocation += s;
    }
    if (option.kind == Kind::Value) invocation += " " + std::string(option.metavar);
    widest = std::max(widest, invocation.size() + 2);
    rows.push_back({invocation, option.help});
  }
  // Two columns of indent and a gap of two around the longest invocation. "--source-sha256
  // SOURCE_SHA256" has 29 characters and would need 33, so the cap of 24 applies and invocations
  // of up to 20 characters share a line with their help.
  const size_t help_position = std::min(widest + 2, MAX_HELP_POSITION);
  const size_t action_width = help_position - 4;

  std::string out = usage() + "\noptions:\n";
  for (const Row& row : rows) {
    out += "  " + row.invocation;
    if (row.help.empty()) {
      out += "\n";
    } else if (row.invocation.size() <= action_width) {
      out += std::string(help_position - 2 - row.invocation.size(), ' ');
      out += std::string(row.help) + "\n";
    } else {
      out += "\n" + std::string(help_position, ' ') + std::string(row.help) + "\n";
    }
  }
  return out;
}

ExitRequest error(std::string_view message) {
  return {"", usage() + std::string(PROG) + ": error: " + std::string(message) + "\n", 2};
}

// Values stored before an error or a help request are dropped with `parsed`, so a caller does not
// see half-filled arguments.
ParseResult parse(std::span<const std::string> args) {
  Arguments parsed;
  try {
    if (std::optional<ExitRequest> request = run(args, parsed)) return *std::move(request);
  } catch (const ParseError& e) {
    return error(e.message);
  }
  return parsed;
}

// std::exit() flushes the standard streams but does not destroy the callers' local objects, so
// their destructors do not run.
void finish(const ExitRequest& request) {
  std::fwrite(request.out.data(), 1, request.out.size(), stdout);
  std::fwrite(request.err.data(), 1, request.err.size(), stderr);
  std::exit(request.status);
}

Arguments parse_or_exit(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  ParseResult result = parse(args);
  // finish() does not return, so the std::get below finds Arguments.
  if (auto* request = std::get_if<ExitRequest>(&result)) finish(*request);
  return std::get<Arguments>(std::move(result));
}

}  // namespace qv::importer::cli
