// The module's export: the worker loads background.so by name and creates
// runners through this object. Start-up does nothing, so loading neither
// forks nor needs a save.
#include <memory>
#include <utility>

#include "common/module_abi.hpp"
#include "importer/modules/background/background.hpp"
#include "importer/modules/background/runner.hpp"

namespace {

std::unique_ptr<qv::importer::background::Background> create(qv::importer::background::Jobs jobs,
                                                             int64_t peak) {
  return std::make_unique<qv::importer::background::Runner>(std::move(jobs), peak);
}

const qv::importer::background::Module module_object{&create};

}  // namespace

QV_MODULE_EXPORT(&module_object);
