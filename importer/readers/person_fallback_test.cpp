/*
 * Drives the wrapper through a fake package whose decode logs its arguments and answers from a
 * function each test sets. The tests then compare the number of calls, the demand seen by each and
 * the demand left behind. The set of inferred persons belongs to the process and is never cleared,
 * so most tests compare its size with the size at their start.
 */
#include "importer/readers/person_fallback.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer {
namespace {

using gamesave::ByteView;
using gamesave::Package;
using gamesave::PersonBlockDecoder;
using gamesave::PersonRecord;
using gamesave::PersonsModule;

PersonRecord person(std::string name, std::optional<Date> birth) {
  PersonRecord p;
  p.name = std::move(name);
  p.birth_date = birth;
  return p;
}

// What one decode was given, with the demand as it stood at that moment.
struct Call {
  bool demanded;
  int64_t start, end;
  std::optional<int64_t> floor;
};

// A package whose decode answers from `answer(call number, demand)` and logs
// every call.
struct FakePackage {
  PersonsModule persons;
  Package package;
  std::vector<Call> calls;
  std::function<std::optional<PersonRecord>(size_t, bool)> answer;

  // The package points at this object's own module and the decode captures this, so a fake has to
  // stay where it was built; a copy would still log into the first one.
  FakePackage() {
    package.persons = &persons;
    persons.decode = [this](PersonBlockDecoder& self, ByteView, int64_t start, int64_t end,
                            std::optional<int64_t> floor) {
      // Logged before answering, so call numbers start at 1 and a decode that throws is counted
      // too.
      calls.push_back({self.require_unique_candidate, start, end, floor});
      return answer(calls.size(), self.require_unique_candidate);
    };
  }
  PersonBlockDecoder decoder() {
    return PersonBlockDecoder(&package, {}, nullptr, nullptr, {}, "t");
  }
};

// Several candidates: nothing while the demand holds, the first otherwise.
std::function<std::optional<PersonRecord>(size_t, bool)> several(PersonRecord first) {
  // The person is captured by value and outlives the argument.
  return [first](size_t, bool demanded) -> std::optional<PersonRecord> {
    if (demanded) return std::nullopt;
    return first;
  };
}

// Runs first in its process (ctest runs each case alone): nothing was noted yet.
TEST(PersonFallbackTest, EmptySetGivesNoCountWarning) {
  // Stops the test here, since an entry left by another test would make the checks below
  // meaningless.
  ASSERT_EQ(inferred_persons_count(), 0u);
  EXPECT_EQ(inferred_persons_warning(), std::nullopt);
  EXPECT_FALSE(person_inferred(std::string("Nobody"), std::nullopt));
}

TEST(PersonFallbackTest, InstallsOnceAndRetriesWithExactlyTwoDecodes) {
  FakePackage fake;
  fake.answer = several(person("Ana Retry", Date{2001, 2, 3}));
  // Installing twice must be accepted quietly: the second call finds the module marked and
  // returns.
  person_fallback(fake.package);
  person_fallback(fake.package);
  EXPECT_TRUE(fake.persons.quorvane_fallback);

  PersonBlockDecoder decoder = fake.decoder();
  const auto got = decoder.decode(ByteView{}, 10, 20, 4);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "Ana Retry");
  // One decode with the demand and one without, over the same window and floor.
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_TRUE(fake.calls[0].demanded);
  EXPECT_FALSE(fake.calls[1].demanded);
  for (const Call& c : fake.calls) {
    EXPECT_EQ(c.start, 10);
    EXPECT_EQ(c.end, 20);
    EXPECT_EQ(c.floor, 4);
  }
  EXPECT_TRUE(decoder.require_unique_candidate);
  EXPECT_TRUE(person_inferred(std::string("Ana Retry"), Date{2001, 2, 3}));
  // The birth date is part of the key, so one day's difference is another person.
  EXPECT_FALSE(person_inferred(std::string("Ana Retry"), Date{2001, 2, 4}));

  // Four arguments: the floor reaches the package as nothing.
  fake.calls.clear();
  decoder.decode(ByteView{}, 1, 2);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].floor, std::nullopt);
  EXPECT_EQ(fake.calls[1].floor, std::nullopt);
}

TEST(PersonFallbackTest, NoRetryWhenTheFirstDecodeAnswersOrNothingIsDemanded) {
  FakePackage fake;
  person_fallback(fake.package);
  PersonBlockDecoder decoder = fake.decoder();
  const size_t before = inferred_persons_count();

  // An answer at the first decode ends the matter, so the person is not counted as inferred.
  fake.answer = [](size_t, bool) { return person("Bo Single", std::nullopt); };
  EXPECT_EQ(decoder.decode(ByteView{}, 0, 1)->name, "Bo Single");
  EXPECT_EQ(fake.calls.size(), 1u);

  fake.calls.clear();
  fake.answer = [](size_t, bool) { return std::nullopt; };
  // With the demand already off a retry would ask the same question again. The flag must also stay
  // false, which shows that the restorer, whose destructor sets true, never ran.
  decoder.require_unique_candidate = false;
  EXPECT_EQ(decoder.decode(ByteView{}, 0, 1), std::nullopt);
  EXPECT_EQ(fake.calls.size(), 1u);
  EXPECT_FALSE(decoder.require_unique_candidate);
  EXPECT_EQ(inferred_persons_count(), before);
}

TEST(PersonFallbackTest, SecondDecodeGivingNothingOrRaisingRestoresTheDemand) {
  FakePackage fake;
  person_fallback(fake.package);
  PersonBlockDecoder decoder = fake.decoder();
  const size_t before = inferred_persons_count();

  // Nothing from either decode: the retry still happens, the caller gets nothing and the demand is
  // back.
  fake.answer = [](size_t, bool) { return std::nullopt; };
  EXPECT_EQ(decoder.decode(ByteView{}, 0, 1), std::nullopt);
  EXPECT_EQ(fake.calls.size(), 2u);
  EXPECT_TRUE(decoder.require_unique_candidate);

  fake.calls.clear();
  // The log was cleared, so call 2 is the retry. It throws while the demand is lifted, and only
  // the restorer's destructor can put it back.
  fake.answer = [](size_t n, bool) -> std::optional<PersonRecord> {
    if (n == 2) throw std::runtime_error("window damaged");
    return std::nullopt;
  };
  // The inner try checks the message and throws again, so that the outer macro can check the type.
  EXPECT_THROW(
      {
        try {
          decoder.decode(ByteView{}, 0, 1);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "window damaged");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(decoder.require_unique_candidate);

  // An error of the first decode reaches the caller without a retry.
  fake.calls.clear();
  fake.answer = [](size_t, bool) -> std::optional<PersonRecord> {
    throw std::runtime_error("first");
  };
  EXPECT_THROW(decoder.decode(ByteView{}, 0, 1), std::runtime_error);
  EXPECT_EQ(fake.calls.size(), 1u);

  // A person with an empty name is returned but not noted.
  fake.answer = several(person("", Date{1999, 1, 1}));
  EXPECT_TRUE(decoder.decode(ByteView{}, 0, 1));
  EXPECT_EQ(inferred_persons_count(), before);
  EXPECT_FALSE(person_inferred(std::string(""), Date{1999, 1, 1}));
}

TEST(PersonFallbackTest, DuplicatePersonsMakeOneEntryAndTheCountWarning) {
  FakePackage fake;
  person_fallback(fake.package);
  // Two decoders of one package share its wrapped slot. Their windows differ but give the same
  // person, so both retries add one entry between them.
  PersonBlockDecoder a = fake.decoder();
  PersonBlockDecoder b = fake.decoder();
  const size_t before = inferred_persons_count();
  fake.answer = several(person("Cy Twice", Date{1998, 5, 6}));
  a.decode(ByteView{}, 0, 1);
  b.decode(ByteView{}, 5, 6);
  // The second insertion of an equal pair leaves the set as it was.
  EXPECT_EQ(inferred_persons_count(), before + 1);
  EXPECT_TRUE(inferred_persons().contains(InferredPerson{"Cy Twice", Date{1998, 5, 6}}));
  // Any player with that name and birth date counts, also one decoded alone.
  EXPECT_TRUE(person_inferred(std::string("Cy Twice"), Date{1998, 5, 6}));
  EXPECT_FALSE(person_inferred(std::nullopt, Date{1998, 5, 6}));
  EXPECT_EQ(inferred_persons_warning(),
            std::to_string(before + 1) +
                " players had several person records in their window; Quorvane used the first "
                "for their name, birth date and nation.");
}

TEST(PersonFallbackTest, PackageWithoutPartsRaisesAndInstallsNothing) {
  // First no module at all, then a module with an empty slot: each has its own check.
  Package bare;
  EXPECT_THROW(person_fallback(bare), gamesave::AttributeError);
  PersonsModule empty_slot;
  bare.persons = &empty_slot;
  EXPECT_THROW(person_fallback(bare), gamesave::AttributeError);
  // The mark is set only after the slot was replaced, so a failed install can be tried again
  // later.
  EXPECT_FALSE(empty_slot.quorvane_fallback);
}

}  // namespace
}  // namespace qv::importer
