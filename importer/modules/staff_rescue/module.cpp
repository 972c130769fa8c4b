// The module's export: the worker loads staff_rescue.so by name and reads
// the staff table through this object, over the process-wide package.
// Start-up fails when the package has no staff reader whose header locator
// can be replaced.
#include "common/module_abi.hpp"
#include "gamesave/package.hpp"
#include "importer/modules/staff_rescue/staff_rescue.hpp"

namespace {

namespace rescue = qv::importer::staff_rescue;

const qv::importer::StaffRescueModule module_object{
    [](gamesave::Save& save) { return rescue::staff_table(gamesave::pkg(), save); },
    &rescue::last_forgiven,
};

void start() {
  rescue::start(gamesave::pkg());
}

}  // namespace

QV_MODULE_EXPORT_WITH_START(&module_object, start);
