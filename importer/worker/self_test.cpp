/*
 * Loads the package, then the listed helper modules, then passes a sample through Zstandard and
 * back, and turns the outcome into an event and an exit status. Steps report trouble by throwing,
 * so the first failure skips the rest and lands in the one catch in self_test. The passing event
 * is built after that try block, so an exception raised while building it goes to the caller.
 */
#include "importer/worker/self_test.hpp"

#include <zstd.h>

#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "common/error.hpp"
#include "common/json.hpp"
#include "importer/runtime/constants.hpp"
#include "importer/runtime/events.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

// The first word of the compiler's version text ("12.2.0").
std::string compiler_version() {
  const std::string text = __VERSION__;
  // Without a space, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(' '));
}

void emit_failed(const std::exception& e) {
  emit({{"type", "self-test"},
        {"ok", false},
        {"error", std::string(class_name_of(e)) + ": " + e.what()}});
}

[[noreturn]] void zstd_failed(const std::string& reason) {
  throw ModuleLoadError("Zstandard library unusable (" + reason + ")");
}

}  // namespace

void check_zstd() {
  static constexpr char SAMPLE[] = "quorvane self-test";
  std::array<char, 128> packed{};
  // sizeof counts the closing NUL, so 19 bytes go in and 19 must come back.
  const size_t packed_size = ZSTD_compress(packed.data(), packed.size(), SAMPLE, sizeof SAMPLE, 1);
  // A failed call returns an error code as its size, so test it before using it as a length.
  if (ZSTD_isError(packed_size)) zstd_failed(ZSTD_getErrorName(packed_size));
  std::array<char, sizeof SAMPLE> plain{};
  const size_t plain_size = ZSTD_decompress(plain.data(), plain.size(), packed.data(), packed_size);
  if (ZSTD_isError(plain_size)) zstd_failed(ZSTD_getErrorName(plain_size));
  if (plain_size != sizeof SAMPLE || std::memcmp(plain.data(), SAMPLE, sizeof SAMPLE) != 0)
    zstd_failed("a round trip changed the data");
}

int self_test() {
  try {
    gamesave_package();
    for (std::string_view name : SELF_TEST_MODULES) load_module_interface(name);
    check_zstd();
  } catch (const std::exception& e) {
    emit_failed(e);
    return 1;
  }
  emit({{"type", "self-test"},
        {"ok", true},
        {"protocol", PROTOCOL_VERSION},
        {"importer", IMPORTER_VERSION},
        {"python", compiler_version()},
        {"gamesave", gamesave_version()},
        {"prefix", display(HERE())}});
  return 0;
}

}  // namespace qv::importer
