// The self-update facility against the loopback HTTPS server: the manifest
// request and its outcomes, the download with its progress events, and the
// signature checks on archives signed at test time by Debian's minisign.
#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/test_support.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/fakes/fake_catalog_reads.hpp"
#include "host/core/state.hpp"
#include "host/updates/facility.hpp"
#include "host/updates/minisign.hpp"
#include "host/updates/release_test_support.hpp"
#include "host/updates/service.hpp"
#include "testing/https_server.hpp"

namespace qv::host::updates {
namespace {

using Json = nlohmann::ordered_json;
using namespace test;

// One server, one key pair and a temporary installation for the suite.
class Facility : public ::testing::Test {
 protected:
  // Runs once for the suite. folder_ comes first because the server, both key pairs and the trees
  // live under it, and the package needs the keys and the server's host. The tests then share one
  // installation of version 1.5.3, so a test that changes it has to put it back.
  static void SetUpTestSuite() {
    folder_ = new fs::path(fresh_folder("facility"));
    server_ = new qv::testing::HttpsTestServer(*folder_ / "server");
    keys_ = new Keys(make_keys(*folder_ / "keys"));
    other_keys_ = new Keys(make_keys(*folder_ / "other-keys"));
    make_tree(*folder_ / "tree", {{"bin/quorvane*", PASSING_PROGRAM}, {"lib/a.txt", "one"}});
    Package first =
        package_tree(*keys_, *folder_ / "tree", *folder_ / "v1", "1.5.3", server_->host());
    install_package(first, *folder_ / "install" / "quorvane");
  }
  // The server goes before the folder it was given, and folder_ itself last, as remove_all still
  // reads the path through it.
  static void TearDownTestSuite() {
    delete server_;
    delete keys_;
    delete other_keys_;
    fs::remove_all(*folder_);
    delete folder_;
  }

  void SetUp() override { ASSERT_GT(server_->port(), 0); }

  Settings settings() const {
    Settings s;
    s.site_host = server_->host();
    s.feed_url = server_->url("/latest.json");
    s.updater_endpoint = server_->url("/update.json");
    s.pubkey = keys_->pubkey;
    s.arch = build_arch();
    s.ca_file = server_->ca_file();
    s.install_root = installation();
    return s;
  }
  static fs::path installation() { return *folder_ / "install" / "quorvane"; }

  // A manifest naming `version` with an entry for this architecture.
  Json manifest(const std::string& version, const std::string& signature = "sig") const {
    // nlohmann/json turns a braced list into an object when each element is a pair starting with a
    // string, which is why the architecture entry has its own double braces. The default signature
    // "sig" is enough for check(), which passes the signature on without verifying it.
    return {{"version", version},
            {"notes", "Reads saves from FM 27.0.2."},
            {"platforms",
             {{build_arch(), {{"url", server_->url("/a.tar.gz")}, {"signature", signature}}}}}};
  }

  // The running version is fixed at 1.5.3, the installed one: a manifest for 1.5.4 is newer, one
  // for 1.5.3 is not.
  CheckOutcome check(const Settings& s, const Headers& headers = {}) {
    return HttpsUpdateFacility(s).check(server_->url("/update.json"), headers, "1.5.3");
  }

  // A file of `size` bytes signed for `version`.
  std::pair<fs::path, std::string> signed_blob(size_t size, const std::string& version,
                                               bool legacy = false, const Keys* keys = nullptr) {
    static int n = 0;
    const int seed = n++;
    const fs::path file = *folder_ / ("blob" + std::to_string(seed));
    std::string bytes;
    // Byte i is (i * 7 + 3 + seed) modulo 256: seed 0 starts 3, 10, 17 and seed 1 starts 4, 11,
    // 18. Blobs made one after the other therefore differ at each position, and the signature of
    // one doesn't fit the next.
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 7 + 3 + seed) & 0xFF));
    write_file(file, bytes);
    return {file, sign(keys ? *keys : *keys_, file, version, legacy)};
  }

  // Builds by hand what check() would have found, so download and signature tests need no
  // manifest. The timeout keeps its default; tests that need another address overwrite
  // download_url.
  FoundUpdate found_update(const std::string& signature, const std::string& version = "1.5.4") {
    FoundUpdate update;
    update.version = version;
    update.download_url = server_->url("/a.tar.gz");
    update.signature = signature;
    update.headers = {{"X-Quorvane-Check", "day"}};
    return update;
  }

  // Static and held by pointer, because SetUpTestSuite runs before a fixture object exists and has
  // to build them in its own order.
  static fs::path* folder_;
  static qv::testing::HttpsTestServer* server_;
  static Keys* keys_;
  static Keys* other_keys_;
};

fs::path* Facility::folder_ = nullptr;
qv::testing::HttpsTestServer* Facility::server_ = nullptr;
Keys* Facility::keys_ = nullptr;
Keys* Facility::other_keys_ = nullptr;

TEST_F(Facility, TheCheckCarriesTheUsageHeadersAndFindsAnInstallableUpdate) {
  server_->set_routes({{"/update.json", {{"body", manifest("1.5.4").dump()}}},
                       {"/latest.json", {{"body", R"({"version":"1.5.4","url":"/download"})"}}}});
  catalog::test::TempDir dir;
  auto db = catalog::open(dir / "catalog.sqlite");
  AppState state(Paths::under(dir.path()), std::move(*db),
                 std::make_shared<fakes::FakeCatalogReads>());
  fakes::FakeAppHandle app;
  app.set_version("1.5.3");
  PendingUpdate pending;
  Ground ground = system_ground(settings());
  // The fixed day puts both checks in the same day, week and month, so the second has no new
  // period to report.
  ground.today = [] { return qv::Date{2026, 7, 1}; };
  ground.env = [](const char*) { return std::optional<std::string>(); };
  ::setenv("CURL_CA_BUNDLE", server_->ca_file().c_str(), 1);
  Updates updates(ground);

  auto first = updates.check_for_update(app, state, pending);
  ASSERT_TRUE(first) << first.error();
  // The feed gives the relative "/download" and no notes; the answer must hold the absolute
  // address and the manifest's notes.
  EXPECT_EQ(first->dump(), R"({"current":"1.5.3","latest":"1.5.4","newer":true,"url":")" +
                               server_->url("/download") +
                               R"(","notes":"Reads saves from FM 27.0.2.","canInstall":true})");
  auto second = updates.check_for_update(app, state, pending);
  ASSERT_TRUE(second);
  ::unsetenv("CURL_CA_BUNDLE");

  std::vector<qv::testing::RecordedRequest> manifests;
  for (auto& request : server_->requests())
    if (request.path == "/update.json") manifests.push_back(request);
  ASSERT_EQ(manifests.size(), 2u);
  // The first check of a new state reports all four marks with the version; the second, on the
  // same day, must send neither header.
  EXPECT_EQ(manifests[0].header("X-Quorvane-Check"), "day,week,month,first");
  EXPECT_EQ(manifests[0].header("X-Quorvane-Version"), "1.5.3");
  EXPECT_FALSE(manifests[1].has_header("X-Quorvane-Check"));
  EXPECT_FALSE(manifests[1].has_header("X-Quorvane-Version"));
  ASSERT_TRUE(pending.found());
  EXPECT_EQ(pending.found()->download_url, server_->url("/a.tar.gz"));
}

TEST_F(Facility, OnlyAnInstallationItCanReplaceGetsAnUpdate) {
  server_->set_routes({{"/update.json", {{"body", manifest("1.5.4").dump()}}}});
  // Shows that the setup does give an update, so each NoUpdate below comes from the one thing
  // changed.
  EXPECT_EQ(check(settings()).kind, CheckOutcome::Kind::Update);

  Settings build_tree = settings();
  build_tree.install_root.reset();  // the running test program is no installation
  EXPECT_EQ(check(build_tree).kind, CheckOutcome::Kind::NoUpdate);

  // A file the package didn't install is enough to make the root not replaceable. It's removed
  // again since the suite shares the installation and the checks below would answer NoUpdate
  // because of it.
  const fs::path foreign = installation() / "bin" / "other-program";
  write_file(foreign, "x");
  EXPECT_EQ(check(settings()).kind, CheckOutcome::Kind::NoUpdate);
  fs::remove(foreign);

  // Newer than 1.5.3 but with an entry for sparc64 only, so the version passes and the
  // architecture lookup finds nothing. The new /update.json route below is the reverse case: the
  // right architecture, but the running version.
  Json other_arch = manifest("1.5.4");
  other_arch["platforms"] = {{"sparc64", {{"url", server_->url("/a")}, {"signature", "s"}}}};
  server_->set_routes({{"/update.json", {{"body", manifest("1.5.3").dump()}}},
                       {"/other.json", {{"body", other_arch.dump()}}}});
  EXPECT_EQ(check(settings()).kind, CheckOutcome::Kind::NoUpdate);
  EXPECT_EQ(HttpsUpdateFacility(settings()).check(server_->url("/other.json"), {}, "1.5.3").kind,
            CheckOutcome::Kind::NoUpdate);
}

TEST_F(Facility, BadManifestsAndResponsesAreErrors) {
  Json big = manifest("1.5.4");
  // 70,000 bytes of notes alone exceed the 65,536-byte cap. /big.json announces its length and is
  // refused in on_head; the unannounced one gets as far as on_chunk, with the same text.
  big["notes"] = std::string(70000, 'n');
  server_->set_routes({
      {"/broken.json", {{"body", R"({"version":"1.5.4","version":"1.5.5","platforms":{}})"}}},
      {"/big.json", {{"body", big.dump()}}},
      {"/big-unannounced.json", {{"body", big.dump()}, {"length", false}}},
      {"/error.json", {{"status", 500}, {"body", "oops"}}},
      {"/redirect.json", {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:1/x"}}}}},
  });
  // An empty error compares the kind only. The redirect uses it: it has to end as Failed, in
  // whichever words.
  struct Case {
    const char* path;
    std::string error;
  } cases[] = {
      {"/broken.json", "the release manifest can't be read"},
      {"/big.json", "the release manifest is larger than 65536 bytes"},
      {"/big-unannounced.json", "the release manifest is larger than 65536 bytes"},
      {"/error.json", "the release manifest request failed with status: 500 Internal Server Error"},
      {"/redirect.json", ""},
  };
  for (const Case& c : cases) {
    auto outcome = HttpsUpdateFacility(settings()).check(server_->url(c.path), {}, "1.5.3");
    EXPECT_EQ(outcome.kind, CheckOutcome::Kind::Failed) << c.path;
    if (!c.error.empty()) {
      EXPECT_EQ(outcome.error, c.error) << c.path;
    }
  }
}

TEST_F(Facility, TheDownloadSendsOneEventPerChunk) {
  auto [file, signature] = signed_blob(1000, "1.5.4");
  // The chunk sizes add up to the 1,000-byte file, so the running counts are 400, 800 and 1,000.
  // The second route sends the same file without announcing a length.
  server_->set_routes(
      {{"/a.tar.gz", {{"body_file", file.string()}, {"chunks", {400, 400, 200}}}},
       {"/b.tar.gz", {{"body_file", file.string()}, {"chunks", {500, 500}}, {"length", false}}}});
  fakes::FakeAppHandle app;
  PendingUpdate pending;
  Ground ground = system_ground(settings());
  Updates updates(ground);

  auto none = updates.download_update(app, pending);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_json().dump(),
            R"({"code":"UPDATE_INSTALL","message":"There's no update to download. Check again."})");
  EXPECT_TRUE(app.events().empty());

  pending.set_found(found_update(signature));
  auto done = updates.download_update(app, pending);
  ASSERT_TRUE(done) << done.error();
  std::vector<std::string> events;
  for (auto& event : app.events_named("update-progress")) events.push_back(event.payload.dump());
  EXPECT_EQ(events, (std::vector<std::string>{R"({"done":400,"total":1000})",
                                              R"({"done":800,"total":1000})",
                                              R"({"done":1000,"total":1000})"}));
  EXPECT_EQ(pending.take_archive(), read_bytes(file));
  auto requests = server_->requests();
  // found_update() gives no Accept, so this value was added by download(), while X-Quorvane-Check
  // came from the update's own headers.
  EXPECT_EQ(requests.back().header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests.back().header("X-Quorvane-Check"), "day");

  FoundUpdate unannounced = found_update(signature);
  unannounced.download_url = server_->url("/b.tar.gz");
  // In lower case, so the default is held back only if the names are compared without regard to
  // case.
  unannounced.headers.emplace_back("accept", "*/*");
  pending.set_found(unannounced);
  fakes::FakeAppHandle second;
  ASSERT_TRUE(updates.download_update(second, pending));
  for (auto& event : second.events_named("update-progress"))
    EXPECT_EQ(event.payload["total"], nullptr);
  // Without this the loop above would also pass with no events at all.
  EXPECT_FALSE(second.events_named("update-progress").empty());
  EXPECT_EQ(server_->requests().back().header("Accept"), "*/*");
}

TEST_F(Facility, AFailedDownloadKeepsTheEarlierArchive) {
  // Same size and version but different bytes, so the end of the test can tell which archive is
  // held.
  auto [file, signature] = signed_blob(1000, "1.5.4");
  auto [other_file, other_signature] = signed_blob(1000, "1.5.4");
  server_->set_routes({
      {"/good.tar.gz", {{"body_file", file.string()}}},
      {"/other.tar.gz", {{"body_file", other_file.string()}}},
      {"/missing.tar.gz", {{"status", 404}, {"body", "no"}}},
      {"/cut.tar.gz", {{"body_file", file.string()}, {"close_after", 600}}},
      {"/long.tar.gz", {{"body_file", file.string()}, {"length", 500}}},
  });
  Settings capped = settings();
  // One byte less than the 1,000-byte file. The announced length already breaks the limit, so no
  // chunk is taken and no event is expected.
  capped.max_archive_bytes = 999;
  // message_start is only a beginning: for the cut and the overlong archive it leaves open which
  // check refuses them. events tells whether part of the body was reported before the failure.
  struct Case {
    const char* path;
    bool capped;
    std::string message_start;
    bool events;
  } cases[] = {
      {"/missing.tar.gz", false,
       "The update couldn't be downloaded: Download request failed with status: 404 Not Found",
       false},
      {"/good.tar.gz", true, "The update couldn't be downloaded: the archive is larger than",
       false},
      {"/cut.tar.gz", false, "The update couldn't be downloaded: ", true},
      {"/long.tar.gz", false, "The update couldn't be downloaded: ", true},
  };
  for (const Case& c : cases) {
    PendingUpdate pending;
    fakes::FakeAppHandle app;
    const std::vector<uint8_t> earlier{9, 9, 9};
    // Three bytes that no blob here equals, so finding them afterwards proves that the failed
    // download didn't replace them.
    pending.set_archive(earlier);
    FoundUpdate update = found_update(signature);
    update.download_url = server_->url(c.path);
    pending.set_found(update);
    Updates updates(system_ground(c.capped ? capped : settings()));
    auto failed = updates.download_update(app, pending);
    ASSERT_FALSE(failed) << c.path;
    EXPECT_TRUE(failed.error().text().starts_with(c.message_start))
        << c.path << ": " << failed.error().text();
    EXPECT_EQ(failed.error().code(), codes::UPDATE_INSTALL);
    EXPECT_EQ(!app.events().empty(), c.events) << c.path;
    EXPECT_EQ(pending.take_archive(), earlier) << c.path;
  }

  // With no earlier archive the install has nothing to install, and the
  // installation stays as it was.
  const auto before = snapshot(installation());
  PendingUpdate pending;
  FoundUpdate cut = found_update(signature);
  cut.download_url = server_->url("/cut.tar.gz");
  pending.set_found(cut);
  fakes::FakeAppHandle app;
  Updates updates(system_ground(settings()));
  ASSERT_FALSE(updates.download_update(app, pending));
  catalog::test::TempDir dir;
  AppState state(Paths::under(dir.path()), std::move(*catalog::open(dir / "c.sqlite")),
                 std::make_shared<fakes::FakeCatalogReads>());
  auto install = updates.install_update(app, state, pending);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error().text(), "The update hasn't been downloaded yet.");
  EXPECT_EQ(snapshot(installation()), before);

  // A second good download replaces the first archive.
  FoundUpdate good = found_update(signature);
  good.download_url = server_->url("/good.tar.gz");
  pending.set_found(good);
  ASSERT_TRUE(updates.download_update(app, pending));
  FoundUpdate other = found_update(other_signature);
  other.download_url = server_->url("/other.tar.gz");
  pending.set_found(other);
  ASSERT_TRUE(updates.download_update(app, pending));
  EXPECT_EQ(pending.take_archive(), read_bytes(other_file));
}

// The .minisig text of a Base64 signature, changed by `edit`, back in Base64.
template <class F>
std::string altered(const std::string& signature, F&& edit) {
  // edit works in place on the whole file text, comments included, whereas edit_line() below
  // reaches the bytes inside one line.
  std::string text = unbase64(signature);
  edit(text);
  return base64(text);
}

// A line of a minisign file, decoded from its Base64, changed and encoded again.
template <class F>
std::string edit_line(const std::string& file_base64, size_t line, F&& edit) {
  std::string text = unbase64(file_base64);
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at the newlines and drops them; the loop counts on the last line ending in one too, and
  // the join below adds them back.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string bytes = unbase64(lines[line]);
  edit(bytes);
  lines[line] = base64(bytes);
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return base64(out);
}

TEST_F(Facility, SignaturesAnswerEachOfTheirChecks) {
  auto [file, prehashed] = signed_blob(3000, "1.5.4");
  const std::vector<uint8_t> bytes = read_bytes(file);
  // The same file and version in minisign's older format, which signs the file itself instead of
  // its hash; both forms must pass.
  const std::string legacy = sign(*keys_, file, "1.5.4", true);
  const std::string by_other = sign(*other_keys_, file, "1.5.4");
  std::vector<uint8_t> flipped = bytes;
  // One bit in the middle of the 3,000 bytes; the length stays the same, so only the contents can
  // give it away.
  flipped[1500] ^= 1;

  // Each failing row departs from a passing one in a single input, so its error points at one
  // check. The key's tag "Ed" becomes "ED", a tag for prehashed signatures and not for keys. The
  // trusted comment edit swaps 13 characters for 13; the file's own signature still fits then, and
  // it's the second signature, which covers the comment, that fails.
  struct Case {
    const char* label;
    std::string pubkey, signature;
    const std::vector<uint8_t>* data;
    std::string error;  // empty: passes
  } cases[] = {
      {"prehashed", keys_->pubkey, prehashed, &bytes, ""},
      {"legacy", keys_->pubkey, legacy, &bytes, ""},
      {"flipped byte", keys_->pubkey, prehashed, &flipped, "The signature verification failed"},
      {"flipped byte, legacy", keys_->pubkey, legacy, &flipped,
       "The signature verification failed"},
      {"another key", keys_->pubkey, by_other, &bytes,
       "The signature was created with a different key than the one provided"},
      {"key's tag changed", edit_line(keys_->pubkey, 1, [](std::string& b) { b[1] = 'D'; }),
       prehashed, &bytes, "Unexpected signature algorithm"},
      {"unknown signature tag", keys_->pubkey,
       edit_line(prehashed, 1, [](std::string& b) { b[0] = 'X'; }), &bytes,
       "This signature algorithm is not supported by this implementation"},
      {"broken Base64", keys_->pubkey, "!!not base64!!", &bytes,
       "Invalid encoding in minisign data"},
      {"broken key", "AAAA", prehashed, &bytes, "Invalid encoding in minisign data"},
      {"trusted comment changed", keys_->pubkey,
       altered(prehashed,
               [](std::string& t) { t.replace(t.find("version:1.5.4"), 13, "version:1.5.5"); }),
       &bytes, "The signature verification failed"},
  };
  for (const Case& c : cases) {
    auto verified = minisign::verify(c.pubkey, c.signature, *c.data);
    if (c.error.empty()) {
      ASSERT_TRUE(verified) << c.label << ": " << verified.error();
      EXPECT_EQ(minisign::signed_version(verified->trusted_comment), "1.5.4");
    } else {
      ASSERT_FALSE(verified) << c.label;
      EXPECT_EQ(verified.error(), c.error) << c.label;
    }
  }

  // A validly signed older archive can't pass for a newer release.
  auto [old_file, old_signature] = signed_blob(100, "1.4.0");
  HttpsUpdateFacility facility(settings());
  // The signature does fit this file, so minisign::verify() passes and the version comparison
  // alone refuses it.
  auto refused = facility.verify(found_update(old_signature, "1.5.4"), read_bytes(old_file));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the archive is signed for version \"1.4.0\", not 1.5.4");
  // Same archive and signature with the matching version: proof that nothing but the version
  // caused the refusal above.
  EXPECT_TRUE(facility.verify(found_update(old_signature, "1.4.0"), read_bytes(old_file)));
}

TEST_F(Facility, ABadSignatureKeepsTheEarlierArchiveAfterAllItsEvents) {
  auto [file, signature] = signed_blob(1000, "1.5.4");
  auto [other, other_signature] = signed_blob(1000, "1.5.4");
  server_->set_routes({{"/a.tar.gz", {{"body_file", file.string()}, {"chunks", {400, 400, 200}}}}});
  PendingUpdate pending;
  pending.set_archive({7});
  pending.set_found(found_update(other_signature));  // the signature of another file
  fakes::FakeAppHandle app;
  Updates updates(system_ground(settings()));
  auto failed = updates.download_update(app, pending);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "The update couldn't be downloaded: The signature verification failed");
  // All three chunks are reported because the signature is checked over the whole archive, after
  // the last one.
  EXPECT_EQ(app.events_named("update-progress").size(), 3u);
  EXPECT_EQ(pending.take_archive(), std::vector<uint8_t>{7});
}

}  // namespace
}  // namespace qv::host::updates
