// The module's export: the worker loads gender_probe.so by name and reaches
// the person table and the players' genders through this object, over the
// process-wide package. Start-up fails when the package cannot find
// players' closing headers.
#include "common/module_abi.hpp"
#include "gamesave/package.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"

namespace {

namespace probe = qv::importer::gender_probe;

const probe::Module module_object{
    &probe::person_table,
    &probe::walk_person_table,
    [](gamesave::Save& save) { return probe::read_person_genders(gamesave::pkg(), save); },
    [](gamesave::Save& save) { return probe::read_local_genders(gamesave::pkg(), save); },
};

void start() {
  probe::start(gamesave::pkg());
}

}  // namespace

QV_MODULE_EXPORT_WITH_START(&module_object, start);
