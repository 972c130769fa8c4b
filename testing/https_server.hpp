// The loopback HTTPS server of the update tests (https_server.py), started
// for one test: 127.0.0.1 only, a free port, its own certificate. Routes are
// set as JSON and may change between requests; each request's path and
// headers are recorded. The server is stopped when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/child_process.hpp"

namespace qv::testing {

struct RecordedRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of a header (case-insensitive name), empty when absent.
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (same_name(key, name)) return value;
    }
    return "";
  }
  bool has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return same_name(header.first, name); });
  }

 private:
  static bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  }
};

class HttpsTestServer {
 public:
  // `folder`: a fresh folder of the test's for the certificate, the routes
  // and the log.
  explicit HttpsTestServer(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    set_routes(nlohmann::json::object());
    auto child = qv::host::spawn({"/usr/bin/python3", QV_TEST_SERVER, "--dir", folder_.string()},
                                 qv::host::Stream::Pipe, qv::host::Stream::Discard);
    if (!child) {
      ADD_FAILURE() << "the test server did not start: " << child.error();
      return;
    }
    pid_ = child->pid;
    std::string line;
    char c;
    while (qv::host::read_some(child->out.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
    std::istringstream words(line);
    std::string port_word, ca_word;
    words >> port_word >> port_ >> ca_word >> ca_file_;
    if (port_ == 0) ADD_FAILURE() << "the test server said: " << line;
  }
  ~HttpsTestServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      (void)qv::host::wait_for(pid_);
    }
  }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>", the site host of the tests.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return "https://" + host() + std::string(path); }
  const std::filesystem::path& ca_file() const { return ca_file_; }

  void set_routes(const nlohmann::json& routes) {
    const auto temporary = folder_ / "routes.json.new";
    std::ofstream(temporary) << routes.dump();
    std::filesystem::rename(temporary, folder_ / "routes.json");
  }

  std::vector<RecordedRequest> requests() const {
    std::vector<RecordedRequest> out;
    std::ifstream in(folder_ / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto doc = nlohmann::json::parse(line);
      RecordedRequest request;
      request.path = doc["path"];
      for (const auto& pair : doc["headers"]) request.headers.emplace_back(pair[0], pair[1]);
      out.push_back(std::move(request));
    }
    return out;
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path ca_file_;
};

}  // namespace qv::testing
