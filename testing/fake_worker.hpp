// A scripted stand-in for the importer worker, for the host's import tests.
// It is a shell script the host runs as the worker itself (it starts with
// "#!/bin/sh") or through QUORVANE_PYTHON=/bin/sh and QUORVANE_IMPORTER=<the
// script>. Built step by step, it records each run's arguments, prints the
// chosen standard-output lines and standard-error text (written by the shell
// itself, so a closed pipe would kill the "worker"), creates the --out file
// from a fixture snapshot or leaves it out, sleeps until killed, and ends with
// a chosen status or signal. Test support only.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

class FakeWorker {
 public:
  // The script and its run log live in `dir`.
  explicit FakeWorker(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // One standard-output line: `bytes` as given, then a line feed.
  FakeWorker& out(std::string_view bytes) { return print(std::string(bytes) + "\n", 1); }
  // Bytes on standard output exactly as given (no line feed added).
  FakeWorker& out_raw(std::string_view bytes) { return print(std::string(bytes), 1); }
  // Text on standard error exactly as given.
  FakeWorker& err(std::string_view bytes) { return print(std::string(bytes), 2); }
  // `kib` KiB of standard error in lines of 1,024 bytes ("x" … and a line feed).
  FakeWorker& err_filler(size_t kib) {
    steps_.push_back("line=$(printf '%01023d' 0 | tr 0 x); i=0; while [ $i -lt " +
                     std::to_string(kib) + " ]; do printf '%s\\n' \"$line\" >&2; i=$((i+1)); done");
    return *this;
  }
  // Copies `snapshot` to the --out path.
  FakeWorker& create_out(const std::filesystem::path& snapshot) {
    steps_.push_back("cp " + quote(snapshot.string()) + " \"$out\"");
    return *this;
  }
  // Writes the process id to pid_file() (exec keeps it, see sleep_until_killed).
  FakeWorker& record_pid() {
    steps_.push_back("echo $$ > " + quote(pid_file().string()));
    return *this;
  }
  // Blocks until the process is killed (the sleep becomes the process).
  FakeWorker& sleep_until_killed() {
    steps_.push_back("exec sleep 600");
    return *this;
  }
  FakeWorker& exit_with(int status) {
    steps_.push_back("exit " + std::to_string(status));
    return *this;
  }
  FakeWorker& die_by(int signal) {
    steps_.push_back("kill -" + std::to_string(signal) + " $$; sleep 5");
    return *this;
  }

  // Writes the script (executable) and answers its path.
  std::filesystem::path write() const {
    std::filesystem::create_directories(dir_);
    std::ofstream file(script(), std::ios::trunc);
    file << "#!/bin/sh\n"
         << "printf '%s\\n' \"$*\" >> " << quote(log().string()) << "\n"
         << "out=\nwhile [ $# -gt 0 ]; do\n"
         << "  if [ \"$1\" = --out ]; then out=$2; shift; fi\n"
         << "  shift\ndone\n";
    for (const std::string& step : steps_) file << step << "\n";
    file.close();
    ::chmod(script().c_str(), 0755);
    return script();
  }

  // The environment that makes the host run this script.
  std::map<std::string, std::string> env() const {
    return {{"QUORVANE_PYTHON", "/bin/sh"}, {"QUORVANE_IMPORTER", script().string()}};
  }

  std::filesystem::path script() const { return dir_ / "fake_worker.sh"; }
  std::filesystem::path log() const { return dir_ / "fake_worker.runs"; }
  std::filesystem::path pid_file() const { return dir_ / "fake_worker.pid"; }

  // Each run's arguments as one line, in order.
  std::vector<std::string> runs() const {
    std::vector<std::string> lines;
    std::ifstream file(log());
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

 private:
  static std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // printf with every byte as an octal escape, so any bytes pass unchanged.
  FakeWorker& print(const std::string& bytes, int fd) {
    std::string format;
    char escape[6];
    for (unsigned char c : bytes) {
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      format += escape;
    }
    steps_.push_back("printf '" + format + "'" + (fd == 2 ? " >&2" : ""));
    return *this;
  }

  std::filesystem::path dir_;
  std::vector<std::string> steps_;
};

}  // namespace qv::testing
