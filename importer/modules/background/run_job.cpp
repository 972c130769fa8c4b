/*
 * Calls the job inside a try block and builds the Job from its outcome, keeping the recorder alive
 * until the warnings are copied.
 */
#include "importer/modules/background/run_job.hpp"

#include <cxxabi.h>

#include <exception>

#include "common/warnings.hpp"

namespace qv::importer::background {

Job run_job(const std::function<json::Value()>& fn) {
  Job job;
  WarningRecorder recorder;
  try {
    job.value = fn();
  } catch (const abi::__forced_unwind&) {
    // Swallowing a forced unwind would make glibc abort the process.
    throw;
  } catch (const std::exception& e) {
    job.value = json::Value();
    job.error = e.what();
  } catch (...) {
    job.value = json::Value();
    job.error = "unknown error";
  }
  job.warned = recorder.texts();
  return job;
}

}  // namespace qv::importer::background
