#include "importer/worker/self_test.hpp"

#include <exception>
#include <string>

#include "common/error.hpp"
#include "common/json.hpp"
#include "importer/worker/constants.hpp"
#include "importer/worker/events.hpp"
#include "importer/worker/module_loader.hpp"

namespace qv::importer {
namespace {

// The first word of the compiler's version text ("12.2.0").
std::string compiler_version() {
  const std::string text = __VERSION__;
  return text.substr(0, text.find(' '));
}

void emit_failed(const std::exception& e) {
  emit({{"type", "self-test"},
        {"ok", false},
        {"error", std::string(class_name_of(e)) + ": " + e.what()}});
}

}  // namespace

int self_test() {
  try {
    for (std::string_view name : SELF_TEST_MODULES) load_module_interface(name);
  } catch (const std::exception& e) {
    emit_failed(e);
    return 1;
  }
  emit({{"type", "self-test"},
        {"ok", true},
        {"protocol", PROTOCOL_VERSION},
        {"importer", IMPORTER_VERSION},
        {"python", compiler_version()},
        {"prefix", display(HERE())}});
  return 0;
}

}  // namespace qv::importer
