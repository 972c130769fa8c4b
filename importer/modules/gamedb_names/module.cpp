// The module's export: the worker loads gamedb_names.so by name and reads the
// language database through this object. Start-up fixes the default file
// from HOME, once per process.
#include "common/module_abi.hpp"
#include "importer/modules/gamedb_names/gamedb_names.hpp"
#include "importer/modules/gamedb_names/lang_db.hpp"
#include "importer/modules/gamedb_names/name_tables.hpp"

namespace {

namespace names = qv::importer::gamedb_names;

const qv::importer::GameDbNames module_object{
    [](const std::optional<std::filesystem::path>& path, int want) {
      return names::english_tables(path, want);
    },
    [](std::string_view table) { return names::parse_comps(table); },
    [](std::string_view table) { return names::parse_nations(table); },
};

void start() {
  names::default_path();
}

}  // namespace

QV_MODULE_EXPORT_WITH_START(&module_object, start);
