// The module's export: the worker loads gender_policy.so by name and decides
// club and player genders through this object. The policy keeps no state,
// so the module has no start-up.
#include "common/module_abi.hpp"
#include "importer/modules/gender_policy/gender_policy.hpp"

namespace {

namespace policy = qv::importer::gender_policy;

const policy::Module module_object{&policy::club_gender, &policy::resolve_gender};

}  // namespace

QV_MODULE_EXPORT(&module_object);
