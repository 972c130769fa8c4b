// The search record's readers: defaults, the array forms, and the exact
// refusal texts over the query, its filters, its sort and the sub-records.
#include "host/query/player_query.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace qv::host::query {
namespace {

// Written out here, not taken from the reader, so that a key or an order
// changed by mistake shows.
constexpr std::string_view FILTER_KEYS =
    "one of `text`, `gender`, `ageMin`, `ageMax`, `caMin`, `caMax`, `paMin`, `paMax`, "
    "`outlookMin`, `feeMin`, `feeMax`, `feeKnownOnly`, `freeAgentsOnly`, "
    "`expiringWithinMonths`, `positions`, `positionMinRating`, `targetClubUid`, "
    "`excludeTargetPlayers`, `includeTargetLoanedOut`, `interest`, `fmInterestOnly`, `regens`, "
    "`wonderkids`, `nations`, `attributes`, `transferListed`, `loanListed`, `availability`, "
    "`personality`, `hasRelease`, `foot`, `role`, `caChange`, `shortlistId`, `inFmShortlist`, "
    "`squad`, `approach`, `statRanges`, `topPerformers`, `xiFit`, `valueForMoney`";
// Lists of three or more names open with `one of`; a pair is joined by `or` instead, as the
// direction and regens refusals show. The order is that of SortField, so a name moved in the
// enumeration's list shows up here.
constexpr std::string_view SORT_FIELD_LIST =
    "one of `name`, `age`, `ca`, `pa`, `club`, `nation`, `fee`, `wage`, `contractEnd`, "
    "`releaseFee`, `value`, `position`, `transferInterest`, `loanInterest`, `roleScore`, "
    "`attribute`, `team`, `caChange`, `outlook`, `stat`, `foot`";
// Ends two kinds of refusal: `invalid value` for an integer outside the range, such as -1, and
// `invalid type` for null, a string or a floating point number.
constexpr std::string_view U32 = "an unsigned 32-bit integer";

Read<PlayerQuery> read_query(std::string_view text) {
  // Parsing comes before the reader, so the test texts have to be well-formed JSON; what is
  // refused afterwards is the form of the record.
  return read_player_query(Json::parse(text));
}

// "accepted" or the refusal text.
std::string outcome(std::string_view text) {
  // The error is looked at only when there is no value. No refusal text reads "accepted", so one
  // string comparison can check either result.
  Read<PlayerQuery> read = read_query(text);
  return read ? std::string("accepted") : read.error().text;
}

std::string with_filters(std::string_view filters) {
  // Doubled braces are fmt's way of writing a single one, and the lone pair is where the filters
  // go: `{"caMin": 90}` becomes `{"offset": 0, "limit": 10, "filters": {"caMin": 90}}`. Offset and
  // limit are filled in because the query is refused without them, which would hide the filter's
  // own result.
  return fmt::format(R"({{"offset": 0, "limit": 10, "filters": {}}})", filters);
}

PlayerFilters filters_of(std::string_view filters) {
  // The filters are returned by value, so they outlive the query that was read here.
  Read<PlayerQuery> read = read_query(with_filters(filters));
  // GoogleTest evaluates the streamed message only when the check fails, so error() is not called
  // on a value. EXPECT does not stop the test either; after a failure the caller goes on with
  // default filters and may report further mismatches that follow from this one.
  EXPECT_TRUE(read) << filters << ": " << read.error().text;
  return read ? read->filters : PlayerFilters{};
}

void expect_default_filters(const PlayerFilters& f) {
  // Covers the 41 filters between the checks below; a new filter has to be added to one of them,
  // or a wrong default for it would go unnoticed.
  EXPECT_EQ(f.gender, Gender::Male);
  EXPECT_TRUE(f.exclude_target_players);
  EXPECT_TRUE(f.include_target_loaned_out);
  EXPECT_FALSE(f.fee_known_only || f.free_agents_only || f.fm_interest_only || f.transfer_listed ||
               f.loan_listed || f.has_release || f.in_fm_shortlist);
  // Each optional is tested for presence, not for its number: an age_min holding 0 would count as
  // set and fail here, as it should, since 0 and absent are different filters.
  EXPECT_FALSE(f.text || f.age_min || f.age_max || f.ca_min || f.ca_max || f.pa_min || f.pa_max ||
               f.outlook_min || f.fee_min || f.fee_max || f.expiring_within_months ||
               f.position_min_rating || f.target_club_uid || f.interest || f.regens ||
               f.wonderkids || f.availability || f.personality || f.foot || f.role || f.ca_change ||
               f.shortlist_id || f.squad || f.approach || f.top_performers || f.xi_fit ||
               f.value_for_money);
  EXPECT_TRUE(f.positions.empty() && f.nations.empty() && f.attributes.empty() &&
              f.stat_ranges.empty());
}

TEST(PlayerQueryReader, OffsetAndLimitAloneGiveTheDefaults) {
  // Four ways to say the same thing: both records left out, both as empty objects, an array that
  // stops after limit, and an array whose records are themselves empty arrays. The last works
  // because each filter and sort key is trailing.
  for (const char* text : {R"({"offset": 0, "limit": 200})",
                           R"({"offset": 0, "limit": 200, "filters": {}, "sort": {}})",
                           R"([{}, {}, 0, 200])", R"([[], [], 0, 200, [], []])"}) {
    Read<PlayerQuery> read = read_query(text);
    // ASSERT leaves the test at the first refused text, so the lines below do not dereference a
    // missing value; the remaining texts are then not tried.
    ASSERT_TRUE(read) << text << ": " << read.error().text;
    expect_default_filters(read->filters);
    // These two come from the member initialisers of Sort, since none of the texts names a field
    // or a direction.
    EXPECT_EQ(read->sort.field, SortField::ca);
    EXPECT_EQ(read->sort.direction, Direction::desc);
    EXPECT_FALSE(read->sort.attribute || read->sort.pa_original || read->sort.stars);
    EXPECT_EQ(read->offset, 0u);
    EXPECT_EQ(read->limit, 200u);
    EXPECT_TRUE(read->attributes.empty() && read->stats.empty());
  }
}

TEST(PlayerQueryReader, ReadsEveryQueryAndSortKey) {
  // The values differ from the defaults, so a key that was skipped would show: releaseFee against
  // ca, ascending against descending, true against false. Direction is given in its map form, and
  // the limit of 100000 shows that the reader sets no page size cap at that number.
  Read<PlayerQuery> read = read_query(
      R"({"offset": 40, "limit": 100000, "attributes": ["pace"], "stats": ["xa", "goals"],
          "sort": {"field": "releaseFee", "direction": {"asc": null}, "attribute": "pace",
                   "paOriginal": true, "stars": true}})");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->offset, 40u);
  EXPECT_EQ(read->limit, 100000u);
  EXPECT_EQ(read->attributes, std::vector<std::string>{"pace"});
  // Lists keep the order in which they were sent. The extra parentheses keep the macro from taking
  // the comma between the strings as a separator of its arguments; the one-element list above
  // needs none.
  EXPECT_EQ(read->stats, (std::vector<std::string>{"xa", "goals"}));
  EXPECT_EQ(read->sort.field, SortField::releaseFee);
  EXPECT_EQ(read->sort.direction, Direction::asc);
  // Comparing an optional with a plain value is false when it is absent, so this checks presence
  // and content at once.
  EXPECT_EQ(read->sort.attribute, "pace");
  EXPECT_TRUE(read->sort.pa_original && read->sort.stars);
  // A limit of 0 is a valid form; whether an empty page makes sense is not the reader's decision.
  EXPECT_EQ(outcome(R"({"offset": 0, "limit": 0})"), "accepted");
  // A key written twice counts once, with its last value.
  read = read_query(R"({"offset": 1, "limit": 5, "offset": 2})");
  // The second offset, 2, replaces the first, 1; the filter check below shows the same one level
  // down, where 120 replaces 90.
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->offset, 2u);
  EXPECT_EQ(filters_of(R"({"caMin": 90, "caMin": 120})").ca_min, 120u);
}

TEST(PlayerQueryReader, RefusalsOfTheQueryAndTheSort) {
  // In the array refusals for a short query, the length is the place where reading failed, not
  // always the number of elements sent. `[]` gives 2, because filters and sort may be absent and
  // offset, at index 2, is the first that may not. `[{}, {}, 0]` gives 3, the place of limit. In
  // the object form, `{}` lacks both numbers and names offset, the earlier one.
  const struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {R"({})", "missing field `offset`"},
      {R"({"limit": 5})", "missing field `offset`"},
      {R"({"offset": 5})", "missing field `limit`"},
      {R"([])", "invalid length 2, expected struct PlayerQuery with 6 elements"},
      {R"([{}, {}])", "invalid length 2, expected struct PlayerQuery with 6 elements"},
      {R"([{}, {}, 0])", "invalid length 3, expected struct PlayerQuery with 6 elements"},
      {R"([{}, {}, 0, 1, [], [], []])", "invalid length 7, expected fewer elements in array"},
      {R"("query")", "invalid type: string \"query\", expected struct PlayerQuery"},
      {R"({"offset": 0, "limit": 1, "filters": null})",
       "invalid type: null, expected struct PlayerFilters"},
      {R"({"offset": 0, "limit": 1, "sort": 3})",
       "invalid type: integer `3`, expected struct Sort"},
      {R"({"offset": -1, "limit": 1})",
       fmt::format("invalid value: integer `-1`, expected {}", U32)},
      {R"({"offset": 0, "limit": null})", fmt::format("invalid type: null, expected {}", U32)},
      {R"({"offset": 0, "limit": 1, "Offset": 1})",
       "unknown field `Offset`, expected one of `filters`, `sort`, `offset`, `limit`, "
       "`attributes`, `stats`"},
      {R"({"offset": 0, "limit": 1, "sort": {"Field": "ca"}})",
       "unknown field `Field`, expected one of `field`, `direction`, `attribute`, `paOriginal`, "
       "`stars`"},
      {R"({"offset": 0, "limit": 1, "sort": {"direction": "DESC"}})",
       "unknown variant `DESC`, expected `asc` or `desc`"},
      {R"({"offset": 0, "limit": 1, "sort": {"field": "Name"}})",
       fmt::format("unknown variant `Name`, expected {}", SORT_FIELD_LIST)},
      {R"({"offset": 0, "limit": 1, "sort": {"direction": {"asc": null, "desc": null}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"offset": 0, "limit": 1, "sort": {"stars": null}})",
       "invalid type: null, expected a boolean"},
      {R"({"offset": 0, "limit": 1, "stats": [7]})",
       "invalid type: integer `7`, expected a string"},
  };
  // EXPECT lets the loop finish, so one run shows each mismatch, and the streamed text tells which
  // case it was.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.refusal) << c.text;
}

TEST(PlayerQueryReader, PlainFilterValues) {
  // Null means absent for the optional filters.
  expect_default_filters(filters_of(R"({"regens": null, "ageMin": null, "text": null})"));
  // Fees are signed 64-bit values, so a negative bound reads, whereas ageMin refuses -1 below.
  EXPECT_EQ(filters_of(R"({"feeMin": -5})").fee_min, -5);
  EXPECT_EQ(filters_of(R"({"text": "  Jo "})").text, "  Jo ");  // kept as sent
  // The largest unsigned 32-bit value; one more, 4294967296, is in the refusals below.
  EXPECT_EQ(filters_of(R"({"ageMin": 4294967295})").age_min, 4294967295u);

  // Null is refused by gender, lists and flags, which have defaults but no absent state. Numbers
  // are not converted: 18.0 and "18" are refused for ageMin although both look like 18. In `[null,
  // null]` the first null is an absent text and reads; the second lands on gender and is the one
  // refused.
  const struct {
    std::string filters;
    std::string refusal;
  } cases[] = {
      {R"({"gender": null})", "invalid type: null, expected string or map"},
      {R"({"positions": null})", "invalid type: null, expected a sequence"},
      {R"({"feeKnownOnly": null})", "invalid type: null, expected a boolean"},
      {R"({"Text": "a"})", fmt::format("unknown field `Text`, expected {}", FILTER_KEYS)},
      {R"({"ageMin": -1})", fmt::format("invalid value: integer `-1`, expected {}", U32)},
      {R"({"ageMin": 4294967296})",
       fmt::format("invalid value: integer `4294967296`, expected {}", U32)},
      {R"({"ageMin": 18.0})", fmt::format("invalid type: floating point `18.0`, expected {}", U32)},
      {R"({"ageMin": "18"})", fmt::format("invalid type: string \"18\", expected {}", U32)},
      {R"({"feeMax": 1.5})",
       "invalid type: floating point `1.5`, expected a signed 64-bit integer"},
      {R"({"nations": ["England", 3]})", "invalid type: integer `3`, expected a string"},
      {R"([null, null])", "invalid type: null, expected string or map"},  // gender's place
      {R"("filters")", "invalid type: string \"filters\", expected struct PlayerFilters"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(with_filters(c.filters)), c.refusal) << c.filters;
}

TEST(PlayerQueryReader, FiltersInTheirArrayForm) {
  // Fields in declaration order; a shorter array keeps the remaining defaults.
  PlayerFilters f = filters_of(R"(["Jo", "Female", 18, null, 100])");
  EXPECT_EQ(f.text, "Jo");
  EXPECT_EQ(f.gender, Gender::Female);
  // Places three to five are ageMin, ageMax and caMin, so 18, null and 100 land there; the null
  // keeps its place without setting a limit.
  EXPECT_EQ(f.age_min, 18u);
  EXPECT_FALSE(f.age_max);
  EXPECT_EQ(f.ca_min, 100u);
  // Its place, the eighteenth, is beyond the end of the array, so the struct's true stays.
  EXPECT_TRUE(f.exclude_target_players);
  Json full = Json::array();
  // One element more than there are filters, which makes 42. The second null would be refused at
  // gender if the elements were read first, so the expected length refusal also shows that an
  // array that is too long is turned down before its contents are looked at.
  for (size_t i = 0; i < PLAYER_FILTER_COUNT + 1; ++i) full.push_back(nullptr);
  EXPECT_EQ(outcome(with_filters(full.dump())),
            "invalid length 42, expected fewer elements in array");
}

// Filters read on their own, as a saved search checks them.
TEST(PlayerQueryReader, FiltersOnTheirOwn) {
  // Calls the filters' reader directly, with no query around it, so neither offset nor limit is
  // needed.
  Read<PlayerFilters> read = read_player_filters(Json::parse(R"({"caMin": 120, "foot": "both"})"));
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->ca_min, 120u);
  EXPECT_EQ(read->foot, Foot::both);
  // The refusal gives the value and the expected type but not the key it belonged to, here caMin;
  // a caller who wants to point at the key has to find it otherwise.
  EXPECT_EQ(read_player_filters(Json::parse(R"({"caMin": "x"})")).error().text,
            fmt::format("invalid type: string \"x\", expected {}", U32));
  // A copy shares nothing with its source.
  PlayerFilters copy = *read;
  // Changes a list and an optional in the copy, the two kinds of member that could reveal shared
  // storage; the source must keep its empty list and its foot.
  copy.attributes.push_back({"pace", 10, std::nullopt});
  copy.foot.reset();
  EXPECT_TRUE(read->attributes.empty());
  EXPECT_EQ(read->foot, Foot::both);
}

TEST(PlayerQueryReader, SubRecordsThatRead) {
  EXPECT_EQ(filters_of(R"({"foot": "left"})").foot, Foot::left);
  EXPECT_FALSE(filters_of(R"({"foot": null})").foot);
  EXPECT_EQ(filters_of(R"({"gender": "All"})").gender, Gender::All);
  // The map form of an enumeration: the name is the key and its value must be null. The refusals
  // further down show `{"Female": 1}` and an empty map being turned down.
  EXPECT_EQ(filters_of(R"({"gender": {"Female": null}})").gender, Gender::Female);
  EXPECT_EQ(filters_of(R"({"regens": {"only": null}})").regens, RegenMode::only);
  EXPECT_EQ(filters_of(R"({"availability": "suspended"})").availability, Availability::suspended);

  auto interest = filters_of(R"({"interest": {"mode": "both", "level": "possible"}})").interest;
  ASSERT_TRUE(interest);
  // Both and possible are not the struct's defaults, so these checks fail if the keys were
  // accepted but not stored.
  EXPECT_EQ(interest->mode, InterestMode::both);
  EXPECT_EQ(interest->level, InterestLevel::possible);
  interest = filters_of(R"({"interest": ["loan", "likely"]})").interest;
  ASSERT_TRUE(interest);
  EXPECT_EQ(interest->mode, InterestMode::loan);
  EXPECT_EQ(interest->level, InterestLevel::likely);

  auto kids = filters_of(R"({"wonderkids": {"maxAge": 21, "minPa": 150}})").wonderkids;
  ASSERT_TRUE(kids);
  EXPECT_EQ(kids->max_age, 21u);
  EXPECT_EQ(kids->min_pa, 150u);
  // The same rule by position: maxAge first, then minPa.
  kids = filters_of(R"({"wonderkids": [19, 140]})").wonderkids;
  ASSERT_TRUE(kids);
  EXPECT_EQ(kids->max_age, 19u);

  auto attributes =
      filters_of(R"({"attributes": [{"key": "finishing"}, {"key": "pace", "min": null, "max": 12},
                                    ["vision", 3, null]]})")
          .attributes;
  // The size is asserted before indexing, as the checks below reach up to element 2. The three
  // elements give the bounds in different ways: left out, as null beside a number, and in the
  // array form, where the null for max is needed to reach three elements.
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[0].key, "finishing");
  EXPECT_FALSE(attributes[0].min || attributes[0].max);
  EXPECT_FALSE(attributes[1].min);
  EXPECT_EQ(attributes[1].max, 12u);
  EXPECT_EQ(attributes[2].min, 3u);
  EXPECT_TRUE(filters_of(R"({"attributes": []})").attributes.empty());

  auto change = filters_of(R"({"caChange": {"months": 12, "min": 5}})").ca_change;
  ASSERT_TRUE(change);
  EXPECT_EQ(change->months, 12u);
  EXPECT_EQ(change->min, 5);
  change = filters_of(R"({"caChange": {"months": 6}})").ca_change;
  ASSERT_TRUE(change);
  EXPECT_FALSE(change->min);

  auto role = filters_of(R"({"role": {"id": "dlp_d", "minScore": 70}})").role;
  ASSERT_TRUE(role);
  // Sent as the integer 70 and read as a double.
  EXPECT_EQ(role->min_score, 70.0);

  auto squad = filters_of(R"({"squad": ["1", true, false, true]})").squad;
  ASSERT_TRUE(squad);
  EXPECT_EQ(squad->club_uid, "1");
  // The mixed pattern true, false, true shows that the middle flag is not confused with its
  // neighbours.
  EXPECT_TRUE(squad->own && !squad->loaned_in && squad->loaned_out);
  // The array has four elements and team would be the fifth, so it stays absent instead of causing
  // a length refusal.
  EXPECT_FALSE(squad->team);
  squad = filters_of(R"({"squad": {"clubUid": "1", "own": true, "loanedIn": true,
                                    "loanedOut": false, "team": "U21"}})")
              .squad;
  ASSERT_TRUE(squad);
  EXPECT_EQ(squad->team, "U21");

  auto approach = filters_of(R"({"approach": [true, false, true, false]})").approach;
  ASSERT_TRUE(approach);
  EXPECT_TRUE(approach->youth && !approach->amateur && approach->non_contract &&
              !approach->pre_contract);

  auto ranges = filters_of(R"({"statRanges": [{"key": "xa", "min": 0.35, "max": 1}]})").stat_ranges;
  ASSERT_EQ(ranges.size(), 1u);
  // An exact comparison works here because the text and the literal are the same decimal number,
  // converted to the nearest double in both cases.
  EXPECT_EQ(ranges[0].min, 0.35);
  EXPECT_EQ(ranges[0].max, 1.0);

  // XiFit and VfmFilter pass over keys they do not know.
  auto xi = filters_of(R"({"xiFit": {"clubUid": "7", "extra": [1, {"a": null}]}})").xi_fit;
  // The unknown key holds a nested list and a map, so passing over it must skip a whole structure
  // and not just a single value.
  ASSERT_TRUE(xi);
  EXPECT_EQ(xi->club_uid, "7");
  EXPECT_FALSE(xi->formation);
  // Formation is trailing, so one element is enough for this two-field record.
  xi = filters_of(R"({"xiFit": ["7"]})").xi_fit;
  ASSERT_TRUE(xi);
  auto vfm = filters_of(R"({"valueForMoney": {"basis": "value", "chart": true}})").value_for_money;
  ASSERT_TRUE(vfm);
  EXPECT_EQ(vfm->basis, "value");

  auto top =
      filters_of(R"({"topPerformers": {"key": "goals", "top": 10, "group": "ST"}})").top_performers;
  ASSERT_TRUE(top);
  EXPECT_EQ(top->key, "goals");
  EXPECT_EQ(top->top, 10u);
  EXPECT_EQ(top->group, "ST");
  // The text names no pool, so this is the default; the second reading gives topLeagues to show
  // that the key is heeded.
  EXPECT_EQ(top->pool, stats::ListPool::all);
  top = filters_of(
            R"({"topPerformers": {"key": "xa", "top": 5, "group": "W", "pool": "topLeagues"}})")
            .top_performers;
  ASSERT_TRUE(top);
  EXPECT_EQ(top->pool, stats::ListPool::topLeagues);
}

TEST(PlayerQueryReader, SubRecordRefusals) {
  // Sub-record refusals reach the query's result as they are, with no path in front, so `missing
  // field `level`` stands alone. Where several keys are missing, the first in declaration order is
  // named: a squad with clubUid and own lacks both loan flags and is refused for loanedIn. Too
  // short an array is told the record's full count, 5 for a squad, even though 4 elements would
  // do; too long a one is told to hold fewer.
  const struct {
    std::string filters;
    std::string refusal;
  } cases[] = {
      {R"({"foot": "Left"})", "unknown variant `Left`, expected one of `left`, `right`, `both`"},
      {R"({"gender": {"Female": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"gender": {}})", "invalid value: map, expected map with a single key"},
      {R"({"gender": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"regens": "Only"})", "unknown variant `Only`, expected `only` or `exclude`"},
      {R"({"interest": {"mode": "both", "level": "possible", "x": 1}})",
       "unknown field `x`, expected `mode` or `level`"},
      {R"({"interest": {"mode": "both"}})", "missing field `level`"},
      {R"({"interest": ["loan"]})",
       "invalid length 1, expected struct InterestFilter with 2 elements"},
      {R"({"wonderkids": {"maxAge": 21.0, "minPa": 150}})",
       fmt::format("invalid type: floating point `21.0`, expected {}", U32)},
      {R"({"wonderkids": {"maxAge": 21, "minPa": -1}})",
       fmt::format("invalid value: integer `-1`, expected {}", U32)},
      {R"({"wonderkids": {"maxAge": 21}})", "missing field `minPa`"},
      {R"({"wonderkids": [21, 150, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"attributes": [["finishing", 12]]})",
       "invalid length 2, expected struct AttributeRange with 3 elements"},
      {R"({"attributes": [{"key": "pace", "mn": 3}]})",
       "unknown field `mn`, expected one of `key`, `min`, `max`"},
      {R"({"attributes": null})", "invalid type: null, expected a sequence"},
      {R"({"attributes": [null]})", "invalid type: null, expected struct AttributeRange"},
      {R"({"caChange": {"months": 12, "min": 2.5}})",
       "invalid type: floating point `2.5`, expected a signed 64-bit integer"},
      {R"({"caChange": {"min": 5}})", "missing field `months`"},
      {R"({"role": {"minScore": 5}})", "missing field `id`"},
      {R"({"squad": {"clubUid": "1", "loanedIn": true, "loanedOut": true}})",
       "missing field `own`"},
      {R"({"squad": {"clubUid": "1", "own": true}})", "missing field `loanedIn`"},
      {R"({"squad": {"clubUid": "1", "own": true, "loanedIn": true, "loanedOut": true, "x": 0}})",
       "unknown field `x`, expected one of `clubUid`, `own`, `loanedIn`, `loanedOut`, `team`"},
      {R"({"squad": ["1", true, true]})",
       "invalid length 3, expected struct SquadFilter with 5 elements"},
      {R"({"squad": ["1", true, true, true, null, null]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"approach": {"youth": true}})", "missing field `amateur`"},
      {R"({"valueForMoney": {}})", "missing field `basis`"},
      {R"({"valueForMoney": []})", "invalid length 0, expected struct VfmFilter with 1 element"},
      {R"({"xiFit": []})", "invalid length 0, expected struct XiFit with 2 elements"},
      {R"({"xiFit": "7"})", "invalid type: string \"7\", expected struct XiFit"},
      {R"({"statRanges": [{"key": 7}]})", "invalid type: integer `7`, expected a string"},
      {R"({"statRanges": null})", "invalid type: null, expected a sequence"},
      {R"({"topPerformers": {"key": "goals", "top": -1, "group": "ST"}})",
       fmt::format("invalid value: integer `-1`, expected {}", U32)},
      {R"({"topPerformers": {"key": "goals", "top": 10}})", "missing field `group`"},
  };
  // The filters are wrapped in a query that is otherwise valid, so an "accepted" here means that
  // the filter itself got through.
  for (const auto& c : cases) EXPECT_EQ(outcome(with_filters(c.filters)), c.refusal) << c.filters;
}

}  // namespace
}  // namespace qv::host::query
