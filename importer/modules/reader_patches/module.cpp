// The module's export: the worker loads reader_patches.so by name right
// after the package and calls `apply` before it opens the save. Loading
// changes nothing; the corrections go into the package that gamesave.so
// holds, the one every caller reaches.
#include "common/module_abi.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"

namespace {

const qv::importer::ReaderPatchesModule module_object{
    &qv::importer::reader_patches::apply,
    &qv::importer::reader_patches::club_table_variant_list,
};

}  // namespace

QV_MODULE_EXPORT(&module_object);
