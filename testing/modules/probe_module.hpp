// The interface of the probe modules that the module loader's tests load:
// which build of the probe answered, and how often its start-up ran.
#pragma once

namespace qv::testing {

struct ProbeModule {
  const char* tag;
  int (*start_count)();
};

}  // namespace qv::testing
