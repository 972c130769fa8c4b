#include "importer/runtime/events.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/utf8.hpp"

namespace qv::importer {
namespace {

// Straight to the file descriptor: no stream buffer can hold a line back, and
// one write call carries the whole line unless the pipe splits it.
void write_stdout(std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EventWriteError(std::string("cannot write an event line: ") + std::strerror(errno));
    }
    line.remove_prefix(static_cast<size_t>(n));
  }
}

EventSink& current_sink() {
  static EventSink sink;  // empty: standard output
  return sink;
}

}  // namespace

std::string event_line(const json::Map& fields) {
  std::string line = json::write(json::Value(fields));
  line.push_back('\n');
  return line;
}

void emit(json::Map fields) {
  std::string line = json::write(json::Value(std::move(fields)));
  line.push_back('\n');
  if (const EventSink& sink = current_sink()) {
    sink(line);
  } else {
    write_stdout(line);
  }
}

std::string display(const Date& date) {
  return date.iso();
}

// A path that is not UTF-8 still gets a readable line rather than failing the
// event; the display text is never read back as a path.
std::string display(const std::filesystem::path& path) {
  return utf8::decode_lossy(path.native());
}

ScopedEventSink::ScopedEventSink(EventSink sink)
    : previous_(std::exchange(current_sink(), std::move(sink))) {}

ScopedEventSink::~ScopedEventSink() {
  current_sink() = std::move(previous_);
}

}  // namespace qv::importer
