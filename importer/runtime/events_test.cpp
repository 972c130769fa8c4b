/*
 * Checks emitted lines at both of their outlets: sinks that collect them in vectors, and file
 * descriptor 1 pointed at a temporary file or a full device. The expected texts are spelled out
 * byte for byte, so key order, spacing, escapes and the closing line feed are all fixed here.
 * Sinks and redirections are tied to inner scopes where the collected output, or the outlet's
 * return, is examined afterwards.
 */
#include "importer/runtime/events.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer {
namespace {

// Points standard output at `path` while it lives.
class RedirectStdout {
 public:
  // The real standard output is duplicated before anything else happens, because dup2 in the body
  // closes descriptor 1's old target.
  explicit RedirectStdout(const char* path, int flags) : saved_(::dup(STDOUT_FILENO)) {
    // Text still in the stdio buffer belongs to the old target; unflushed, it could later come out
    // in the redirected file.
    std::fflush(stdout);
    // The mode 0600 counts only when `flags` contains O_CREAT; for "/dev/full" it is ignored.
    const int fd = ::open(path, flags, 0600);
    EXPECT_GE(fd, 0) << path;
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  // Nothing needs flushing here, since emit writes to the descriptor directly; dup2 closes the
  // redirected target as it puts the old one back.
  ~RedirectStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(EmitTest, LineForms) {
  struct Case {
    json::Map fields;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{{"type", "phase"}, {"phase", "reading"}},
       "{\"type\": \"phase\", \"phase\": \"reading\"}\n"},
      {{{"type", "hello"}, {"protocol", 1}, {"importer", "0.41.5"}},
       "{\"type\": \"hello\", \"protocol\": 1, \"importer\": \"0.41.5\"}\n"},
      // The row builder's progress keeps "next": null; keys stay in the caller's order.
      {{{"type", "progress"},
        {"phase", "players"},
        {"fraction", 0.63},
        {"next", nullptr},
        {"done", 0},
        {"total", 12}},
       "{\"type\": \"progress\", \"phase\": \"players\", \"fraction\": 0.63, \"next\": null, "
       "\"done\": 0, \"total\": 12}\n"},
      {{{"type", "progress"}, {"phase", "writing"}, {"fraction", 1.0}},
       "{\"type\": \"progress\", \"phase\": \"writing\", \"fraction\": 1.0}\n"},
      {{{"type", "error"}, {"code", "READ_FAILED"}, {"message", "Caf\xc3\xa9 \xf0\x9f\x98\x80"}},
       "{\"type\": \"error\", \"code\": \"READ_FAILED\", \"message\": \"Caf\\u00e9 "
       "\\ud83d\\ude00\"}\n"},
      // Values without a JSON form travel as their display text.
      {{{"type", "x"}, {"date", display(Date{2026, 7, 1})}, {"path", display("/tmp/a b/s.fm")}},
       "{\"type\": \"x\", \"date\": \"2026-07-01\", \"path\": \"/tmp/a b/s.fm\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines;
    {
      // The view points into a string local to emit, so the sink has to copy it; emplace_back
      // builds a std::string from it.
      ScopedEventSink sink([&](std::string_view line) { lines.emplace_back(line); });
      emit(c.fields);
    }
    EXPECT_EQ(lines, std::vector<std::string>{c.line});  // one piece per event
    EXPECT_EQ(event_line(c.fields), c.line);
  }
}

// The inner scope saves the outer sink and puts it back when it ends, so the second event must
// land in the outer list alone.
TEST(EmitTest, InnermostSinkReceivesAndOuterReturns) {
  std::vector<std::string> outer_lines, inner_lines;
  ScopedEventSink outer([&](std::string_view line) { outer_lines.emplace_back(line); });
  {
    ScopedEventSink inner([&](std::string_view line) { inner_lines.emplace_back(line); });
    emit({{"type", "inner"}});
  }
  emit({{"type", "outer"}});
  EXPECT_EQ(inner_lines, std::vector<std::string>{"{\"type\": \"inner\"}\n"});
  EXPECT_EQ(outer_lines, std::vector<std::string>{"{\"type\": \"outer\"}\n"});
}

TEST(EmitTest, WritesWholeLinesToStandardOutput) {
  // The process id keeps test processes running at the same time from sharing one file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qv_events_" + std::to_string(::getpid()));
  {
    // The redirection ends with this block, before the file is read and before the test framework
    // prints results.
    RedirectStdout redirect(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    emit({{"type", "phase"}, {"phase", "reading"}});
    emit({{"type", "worker"}, {"forked", true}});
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  EXPECT_EQ(text.str(),
            "{\"type\": \"phase\", \"phase\": \"reading\"}\n{\"type\": \"worker\", \"forked\": "
            "true}\n");
}

TEST(EmitTest, FailuresReachTheCaller) {
  {
    // Writes to /dev/full fail with ENOSPC, which stands in for a full disk and takes write_stdout
    // down its throwing branch.
    RedirectStdout redirect("/dev/full", O_WRONLY);
    EXPECT_THROW(emit({{"type", "phase"}, {"phase", "reading"}}), EventWriteError);
  }
  // A text the writer refuses: nothing is written, the error passes on.
  std::vector<std::string> lines;
  ScopedEventSink sink([&](std::string_view line) { lines.emplace_back(line); });
  // The byte ff occurs nowhere in UTF-8. JSON is produced before emit picks an outlet, so the sink
  // is not called at all.
  EXPECT_THROW(emit({{"type", "error"}, {"message", "\xff"}}), ValueError);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace qv::importer
