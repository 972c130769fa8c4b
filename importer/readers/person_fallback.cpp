/*
 * Replaces the package's decode slot with a wrapper that keeps the earlier decode and calls it at
 * most twice. Named persons from the second call go into one set for the whole process, guarded by
 * one mutex, and the query functions read that set under the same lock. Installing must come
 * before the decodes it is to cover.
 */
#include "importer/readers/person_fallback.hpp"

#include <mutex>

namespace qv::importer {

namespace {

using gamesave::ByteView;
using gamesave::PersonBlockDecoder;
using gamesave::PersonRecord;

using DecodeSlot = decltype(gamesave::PersonsModule::decode);

// Decodes may run on more than the reading thread, so the set is locked.
std::mutex& inferred_mutex() {
  // Built on first use; the language lets only one thread run the initialisation.
  static std::mutex m;
  return m;
}
std::set<InferredPerson>& inferred_set() {
  static std::set<InferredPerson> s;
  return s;
}

// Equal pairs merge, so the count is of distinct persons, not of retries.
void note_inferred(const PersonRecord& person) {
  std::lock_guard lock(inferred_mutex());
  inferred_set().emplace(person.name, person.birth_date);
}

// Puts the demand back to true on every way out of the second decode.
class DemandRestorer {
 public:
  // The demand must be true on entry, because the destructor writes true rather than a saved
  // value.
  explicit DemandRestorer(PersonBlockDecoder& decoder) : decoder_(decoder) {
    decoder_.require_unique_candidate = false;
  }
  ~DemandRestorer() { decoder_.require_unique_candidate = true; }
  DemandRestorer(const DemandRestorer&) = delete;
  DemandRestorer& operator=(const DemandRestorer&) = delete;

 private:
  PersonBlockDecoder& decoder_;
};

}  // namespace

void person_fallback(gamesave::Package& package) {
  if (!package.persons)
    throw gamesave::AttributeError("the save-reader package has no person decoder module");
  gamesave::PersonsModule& persons = *package.persons;
  // A second wrapper around the first would decode a window without any person three times.
  if (persons.quorvane_fallback) return;
  if (!persons.decode)
    throw gamesave::AttributeError("the person decoder module has no decode operation");
  // The capture copies the slot before the assignment replaces it, so the wrapper calls the
  // earlier decode and not itself.
  persons.decode = [kept = DecodeSlot(persons.decode)](
                       PersonBlockDecoder& self, ByteView game_db, int64_t window_start,
                       int64_t window_end,
                       std::optional<int64_t> personality_floor) -> std::optional<PersonRecord> {
    std::optional<PersonRecord> first =
        kept(self, game_db, window_start, window_end, personality_floor);
    if (first || !self.require_unique_candidate) return first;
    std::optional<PersonRecord> second;
    {
      DemandRestorer restore(self);
      second = kept(self, game_db, window_start, window_end, personality_floor);
    }
    if (second && !second->name.empty()) note_inferred(*second);
    return second;
  };
  persons.quorvane_fallback = true;
}

std::set<InferredPerson> inferred_persons() {
  std::lock_guard lock(inferred_mutex());
  return inferred_set();
}

size_t inferred_persons_count() {
  std::lock_guard lock(inferred_mutex());
  return inferred_set().size();
}

bool person_inferred(const std::optional<std::string>& name,
                     const std::optional<Date>& birth_date) {
  if (!name || name->empty()) return false;
  std::lock_guard lock(inferred_mutex());
  return inferred_set().contains(InferredPerson{*name, birth_date});
}

// Locks only through inferred_persons_count: the mutex is not recursive and must not be held
// around that call.
std::optional<std::string> inferred_persons_warning() {
  const size_t count = inferred_persons_count();
  if (count == 0) return std::nullopt;
  return std::to_string(count) + std::string(INFERRED_PERSONS_TAIL);
}

}  // namespace qv::importer
