// The module's export: the worker loads staff.so by name and builds the
// staff rows through this object, over the process-wide package. The
// module reads the staff table through staff_rescue.so, which loads with it;
// start-up starts it.
#include "common/module_abi.hpp"
#include "gamesave/package.hpp"
#include "importer/modules/staff/staff.hpp"
#include "importer/modules/staff_rescue/staff_rescue.hpp"

namespace {

namespace staff = qv::importer::staff;
namespace rescue = qv::importer::staff_rescue;

const staff::Module module_object{[](const qv::importer::StaffBuildInput& input) {
  return staff::build(
      gamesave::pkg(),
      [](gamesave::Save& save) { return rescue::staff_table(gamesave::pkg(), save); }, input);
}};

void start() {
  rescue::start(gamesave::pkg());
}

}  // namespace

QV_MODULE_EXPORT_WITH_START(&module_object, start);
