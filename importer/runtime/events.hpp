// The worker's event lines: one JSON object per line on standard output, the
// only channel through which the worker talks to the host. `emit` is the one
// writer: each line is written whole and reaches the pipe before it returns,
// so the host sees every event the moment it is made.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/date.hpp"
#include "common/error.hpp"
#include "common/json.hpp"

namespace qv::importer {

// Writing an event line failed (the host closed its end, the disk is full).
QV_DEFINE_ERROR(EventWriteError, qv::Error);

// Writes one event: `fields` in the caller's order, "type" first, as one JSON
// line. Errors of the JSON writer and of the write reach the caller.
void emit(json::Map fields);

// The text `emit` writes for `fields`, line feed included.
std::string event_line(const json::Map& fields);

// Values without a JSON form travel in event lines as their display text.
std::string display(const Date& date);
std::string display(const std::filesystem::path& path);

// Receives every finished line, line feed included.
using EventSink = std::function<void(std::string_view line)>;

// Sends event lines to `sink` instead of standard output while it lives.
// Scopes nest; the innermost one receives the lines.
class ScopedEventSink {
 public:
  explicit ScopedEventSink(EventSink sink);
  ~ScopedEventSink();
  ScopedEventSink(const ScopedEventSink&) = delete;
  ScopedEventSink& operator=(const ScopedEventSink&) = delete;

 private:
  EventSink previous_;
};

}  // namespace qv::importer
