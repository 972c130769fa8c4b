// A probe module. QV_PROBE_TAG names the build; QV_PROBE_FAIL makes its
// start-up fail.
#include "testing/modules/probe_module.hpp"

#include "common/error.hpp"
#include "common/module_abi.hpp"

namespace {

int starts = 0;

void start() {
  ++starts;
#ifdef QV_PROBE_FAIL
  throw qv::ValueError("the probe refuses to start");
#endif
}

int start_count() {
  return starts;
}

const qv::testing::ProbeModule probe{QV_PROBE_TAG, &start_count};

}  // namespace

QV_MODULE_EXPORT_WITH_START(&probe, start);
