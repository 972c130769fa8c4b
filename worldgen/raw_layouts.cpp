// What the importer's raw scans read, made from the world's own records:
// each team's record texts, each club's in-game ratings, the currency
// table, every player's interest block and the clubs' ranked targets,
// transfer offers, the injury and retirement managers' entries and the
// human manager's shortlists. The special cases among them are planted
// afterwards (special_raw.cpp).
#include <algorithm>
#include <array>
#include <numeric>
#include <string>

#include "common/utf8.hpp"
#include "gamesave/scan.hpp"
#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"

namespace gamesave::worldgen::detail {
namespace {

// The views point at string literals, so they stay valid for the whole run; make_currencies copies
// them into owned strings.
struct CurrencySeed {
  std::string_view name, short_name, plural, symbol;
  float rate;  // the value of one unit in pounds
};

// The Serbian dinar's and the Jordanian dinar's rates need rounding when read.
constexpr std::array<CurrencySeed, 60> CURRENCIES = {{
    {"Albanian Lek", "ALL", "Leks", "L", 0.0083f},
    {"Algerian Dinar", "DZD", "Dinars", "DA", 0.0058f},
    {"Argentine Peso", "ARS", "Pesos", "$", 0.00085f},
    {"Australian Dollar", "AUD", "Dollars", "A$", 0.52f},
    {"Azerbaijani Manat", "AZN", "Manats", "\u20BC", 0.46f},
    {"Bahraini Dinar", "BHD", "Dinars", "BD", 2.09f},
    {"Brazilian Real", "BRL", "Reais", "R$", 0.14f},
    {"Bulgarian Lev", "BGN", "Leva", "\u043B\u0432", 0.44f},
    {"Canadian Dollar", "CAD", "Dollars", "C$", 0.57f},
    {"Chilean Peso", "CLP", "Pesos", "$", 0.00083f},
    {"Chinese Yuan", "CNY", "Yuan", "\u00A5", 0.11f},
    {"Colombian Peso", "COP", "Pesos", "$", 0.00019f},
    {"Costa Rican Col\u00F3n", "CRC", "Colones", "\u20A1", 0.0015f},
    {"Czech Koruna", "CZK", "Korunas", "K\u010D", 0.034f},
    {"Danish Krone", "DKK", "Kroner", "kr", 0.115f},
    {"Egyptian Pound", "EGP", "Pounds", "E\u00A3", 0.016f},
    {"Euro", "EUR", "Euros", "\u20AC", 0.86f},
    {"Georgian Lari", "GEL", "Lari", "\u20BE", 0.29f},
    {"Ghanaian Cedi", "GHS", "Cedis", "GH\u20B5", 0.052f},
    {"Hungarian Forint", "HUF", "Forints", "Ft", 0.0022f},
    {"Icelandic Kr\u00F3na", "ISK", "Kr\u00F3nur", "kr", 0.0057f},
    {"Indian Rupee", "INR", "Rupees", "\u20B9", 0.0094f},
    {"Indonesian Rupiah", "IDR", "Rupiah", "Rp", 0.000049f},
    {"Iranian Rial", "IRR", "Rials", "\uFDFC", 0.000019f},
    {"Israeli Shekel", "ILS", "Shekels", "\u20AA", 0.21f},
    {"Jamaican Dollar", "JMD", "Dollars", "J$", 0.0050f},
    {"Japanese Yen", "JPY", "Yen", "\u00A5", 0.0052f},
    {"Jordanian Dinar", "JOD", "Dinars", "JD", 1.1f},
    {"Kazakhstani Tenge", "KZT", "Tenge", "\u20B8", 0.0016f},
    {"Kenyan Shilling", "KES", "Shillings", "KSh", 0.0061f},
    {"Kuwaiti Dinar", "KWD", "Dinars", "KD", 2.57f},
    {"Mexican Peso", "MXN", "Pesos", "$", 0.043f},
    {"Moroccan Dirham", "MAD", "Dirhams", "DH", 0.079f},
    {"New Zealand Dollar", "NZD", "Dollars", "NZ$", 0.47f},
    {"Nigerian Naira", "NGN", "Naira", "\u20A6", 0.00052f},
    {"Norwegian Krone", "NOK", "Kroner", "kr", 0.074f},
    {"Omani Rial", "OMR", "Rials", "RO", 2.05f},
    {"Paraguayan Guaran\u00ED", "PYG", "Guaran\u00EDes", "\u20B2", 0.0001f},
    {"Peruvian Sol", "PEN", "Soles", "S/", 0.21f},
    {"Polish Z\u0142oty", "PLN", "Z\u0142ote", "z\u0142", 0.20f},
    {"Qatari Riyal", "QAR", "Riyals", "QR", 0.22f},
    {"Romanian Leu", "RON", "Lei", "lei", 0.17f},
    {"Russian Ruble", "RUB", "Rubles", "\u20BD", 0.0095f},
    {"Saudi Riyal", "SAR", "Riyals", "SR", 0.21f},
    {"Serbian Dinar", "RSD", "Dinars", "\u0434\u0438\u043D.", 0.0078125f},
    {"Singapore Dollar", "SGD", "Dollars", "S$", 0.59f},
    {"South African Rand", "ZAR", "Rand", "R", 0.043f},
    {"South Korean Won", "KRW", "Won", "\u20A9", 0.00057f},
    {"Swedish Krona", "SEK", "Kronor", "kr", 0.074f},
    {"Swiss Franc", "CHF", "Francs", "CHF", 0.89f},
    {"Thai Baht", "THB", "Baht", "\u0E3F", 0.022f},
    {"Tunisian Dinar", "TND", "Dinars", "DT", 0.25f},
    {"Turkish Lira", "TRY", "Lira", "\u20BA", 0.024f},
    {"Ukrainian Hryvnia", "UAH", "Hryvnias", "\u20B4", 0.019f},
    {"United Arab Emirates Dirham", "AED", "Dirhams", "AED", 0.21f},
    {"United Kingdom Pound", "GBP", "Pounds", "\u00A3", 1.0f},
    {"United States Dollar", "USD", "Dollars", "$", 0.79f},
    {"Uruguayan Peso", "UYU", "Pesos", "$U", 0.02f},
    {"Venezuelan Bol\u00EDvar", "VES", "Bol\u00EDvares", "Bs.", 0.022f},
    {"Vietnamese Dong", "VND", "Dong", "\u20AB", 0.000031f},
}};

// An empty result means the team carries the plain club name, as for type 0 and the types not
// listed here.
std::string_view team_suffix(int type) {
  switch (type) {
    case 1:
      return "Reserves";
    case 3:
      return "B";
    case 10:
      return "U21";
    case 12:
      return "U18";
    default:
      return {};
  }
}

// At most `limit` bytes, never splitting a character.
std::string fit(std::string text, size_t limit) {
  // The limit counts bytes but the cut counts characters, so characters come off one at a time
  // until the bytes fit. Seventy two-byte letters are 140 bytes and shrink to sixty for a limit of
  // 120.
  size_t count = qv::utf8::length(text);
  while (text.size() > limit && count > 0) text = std::string(qv::utf8::cut(text, --count));
  return text;
}

// The day of the year counts from 1: 1 January gives 0 + 1 = 1 and 1 February gives 32.
ShortlistDay shortlist_day(const qv::Date& d, int slot) {
  return {static_cast<int>(qv::days_between(qv::Date{d.year, 1, 1}, d) + 1), slot, d.year};
}

}  // namespace

// Each random stage draws from its own numbered fork, so extra draws inside one stage do not shift
// the others. The order still matters: make_transfers reads the interest blocks made just before
// it.
void Builder::make_raw_layouts(Rng& rng) {
  make_team_texts();
  Rng ratings = rng.fork(1);
  make_club_ratings(ratings);
  Rng money = rng.fork(2);
  make_currencies(money);
  Rng interest = rng.fork(3);
  make_interest(interest);
  Rng transfers = rng.fork(4);
  make_transfers(transfers);
  Rng injuries = rng.fork(5);
  make_injury_manager(injuries);
  Rng retirements = rng.fork(6);
  make_retirements(retirements);
  Rng scouting = rng.fork(7);
  make_scouting(scouting);
}

void Builder::make_team_texts() {
  // teams_ holds every own team in ascending id order.
  world_.team_texts.reserve(teams_.size() + 2);
  for (const TeamPlan& t : teams_) {
    const ClubRecord& club = world_.clubs[t.club];
    const std::string_view suffix = team_suffix(t.type);
    TeamText text;
    text.team_id = t.team_id;
    text.type = t.type;
    text.flag = t.type != 0;
    // The suffix is added before the cut to 120 bytes, so an overlong name loses its end, suffix
    // included.
    text.name = suffix.empty() ? club.name : club.name + " " + std::string(suffix);
    if (!club.short_name.empty())
      text.short_name =
          suffix.empty() ? club.short_name : club.short_name + " " + std::string(suffix);
    text.name = fit(std::move(text.name), 120);
    text.short_name = fit(std::move(text.short_name), 120);
    world_.team_texts.push_back(std::move(text));
  }
}

void Builder::make_club_ratings(Rng& rng) {
  world_.club_ratings.reserve(world_.clubs.size());
  for (const ClubRecord& club : world_.clubs) {
    // A reputation of 6000 gives 2 + 10 = 12; a missing one counts as 500, which divides to 0 and
    // leaves 2.
    const int base = 2 + club.reputation.value_or(500) / 600;
    // Shifts the club's base, adds up to 3 either way and clamps to 1 to 20. From a base of 12, a
    // shift of -2 gives 7 to 13.
    auto level = [&](int shift) {
      return static_cast<int>(std::clamp<int64_t>(base + shift + rng.range(-3, 3), 1, 20));
    };
    ClubRatings r;
    r.club_uid = club.uid;
    // 255 lies outside the 1 to 20 that level can return, so it cannot be mistaken for an ordinary
    // rating.
    r.training = rng.chance(30) ? 255 : level(0);
    r.youth_facilities = rng.chance(30) ? 255 : level(-1);
    r.youth_coaching = level(-1);
    r.youth_recruitment = level(-2);
    // A club can have no entries at all, and at most six.
    const uint64_t n = rng.below(7);
    for (uint64_t k = 0; k < n; ++k)
      r.entries.push_back(static_cast<uint32_t>(rng.range(100000, 0x7FFFFFFF)));
    r.long_form = rng.chance(120);
    world_.club_ratings.push_back(std::move(r));
  }
}

void Builder::make_currencies(Rng& rng) {
  world_.currencies.reserve(CURRENCIES.size());
  for (size_t i = 0; i < CURRENCIES.size(); ++i) {
    const CurrencySeed& seed = CURRENCIES[i];
    Currency c;
    // Ids follow the table position in steps of three, from 100 for the first row to 277 for the
    // last. Inserting a row therefore changes the id of every row after it.
    c.id = 100 + static_cast<int64_t>(i) * 3;
    c.name = std::string(seed.name);
    c.short_name = std::string(seed.short_name);
    c.plural = std::string(seed.plural);
    c.symbol = std::string(seed.symbol);
    c.rate = seed.rate;
    c.history = rng.chance(250) ? static_cast<size_t>(rng.range(1, 12)) : 0;
    world_.currencies.push_back(std::move(c));
  }
}

// Gives every player exactly one new block, even when no club is interested. make_transfers takes
// the last block without checking, so this must have run first.
void Builder::make_interest(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  // Clubs scout players of their own game: men's clubs men, women's clubs women.
  std::vector<uint32_t> men, women;
  for (size_t c = 0; c < plans_.size(); ++c)
    if (!plans_[c].holding) (plans_[c].women ? women : men).push_back(static_cast<uint32_t>(c));
  for (size_t i = 0; i < world_.players.size(); ++i) {
    WorldPlayer& p = world_.players[i];
    // Free agents have SIZE_MAX here, which no 32-bit club index equals, so no club is ruled out
    // for them.
    const size_t own = player_plans_[i].club;
    InterestBlock b;
    b.date = today.plus_days(-rng.range(0, 120));
    b.rated_run = rng.chance(300);
    const auto& pool = p.female ? women : men;
    // Players better than their club draw the most interest.
    const int ca = p.record.ability->current.value_or(50);
    const int quality = own == SIZE_MAX ? 70 : plans_[own].quality;
    // Each point above the club's quality adds 6. Ability 130 against quality 120 gives 90;
    // ability 100 gives -90, raised to 10; very large gaps stop at 400.
    const uint32_t chance = static_cast<uint32_t>(std::clamp(30 + (ca - quality) * 6, 10, 400));
    if (!pool.empty() && rng.chance(chance)) {
      const int64_t k = rng.range(1, 4);
      for (int64_t j = 0; j < k; ++j) {
        // The player's own club is skipped without a new draw and the same club can come up twice,
        // so the list may be shorter than k or empty.
        const uint32_t c = pool[rng.below(pool.size())];
        if (c != own) b.club_indexes.push_back(c);
      }
      // unique removes only neighbouring repeats, so the list is sorted first. It ends up in club
      // index order, not by strength of interest.
      std::sort(b.club_indexes.begin(), b.club_indexes.end());
      b.club_indexes.erase(std::unique(b.club_indexes.begin(), b.club_indexes.end()),
                           b.club_indexes.end());
    }
    p.interest.push_back(std::move(b));
  }
}

void Builder::make_transfers(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  TransferManager& tm = world_.transfers;
  // Yields no id for a club without teams; both callers then skip that club.
  auto first_team_id = [&](size_t club) -> std::optional<int64_t> {
    if (plans_[club].teams.empty()) return std::nullopt;
    return teams_[plans_[club].teams.front()].team_id;
  };
  // Code 7 covers players without a contract or an end date, and those whose contract ends by 30
  // June of next year. Longer contracts get 4 or 2 at random.
  auto deal_for = [&](const WorldPlayer& p) {
    const auto& k = p.record.contract;
    if (!k || !k->end || *k->end <= june_30(season_year_ + 1)) return 7;  // free at season's end
    return rng.chance(500) ? 4 : 2;
  };

  // Each club ranks the players it is after, best first; some pairs it has
  // not written down.
  std::vector<std::vector<std::pair<int, size_t>>> wanted(world_.clubs.size());
  // Turns the players' lists of clubs into one list of players per club. Each pair is dropped now
  // and then, so a club may appear in a player's block without ranking him.
  for (size_t i = 0; i < world_.players.size(); ++i) {
    const WorldPlayer& p = world_.players[i];
    for (uint32_t c : p.interest.back().club_indexes)
      if (rng.chance(850)) wanted[c].emplace_back(p.record.ability->current.value_or(0), i);
  }
  for (size_t c = 0; c < wanted.size(); ++c) {
    auto& list = wanted[c];
    const auto team = first_team_id(c);
    // Clubs with nothing to rank or no team get no record, so the records do not line up with the
    // club indexes.
    if (list.empty() || !team) continue;
    // Sorts by ability alone; the stable sort leaves equals in player index order, which keeps the
    // ranking repeatable.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    ClubInterest record;
    record.team_id = *team;
    record.form = rng.chance(700) ? InterestRecordForm::short_form : InterestRecordForm::long_form;
    // Only the 64 best are written. Because the list is already sorted, the weakest targets are
    // the ones left out.
    for (size_t r = 0; r < list.size() && r < 64; ++r) {
      const WorldPlayer& p = world_.players[list[r].second];
      record.entries.push_back(InterestEntry{p.record.uid, deal_for(p), true});
    }
    tm.interest.push_back(std::move(record));
  }

  // Offers and a few agreed moves for wanted players, by the first club
  // that wants them, all dated after the game date.
  for (size_t i = 0; i < world_.players.size(); ++i) {
    const WorldPlayer& p = world_.players[i];
    const auto& clubs = p.interest.back().club_indexes;
    // Players nobody wants are passed over before the chance is drawn, so they use up no random
    // number.
    if (clubs.empty() || !rng.chance(100)) continue;
    // The club lists are sorted, so the front is the interested club with the lowest index.
    const auto team = first_team_id(clubs.front());
    if (!team) continue;
    TransferOffer offer;
    offer.player_uid = p.record.uid;
    offer.team_id = *team;
    // Deal 1 is dated 1 July after the season; deals 2 and 8 fall 14 to 180 days after the game
    // date.
    if (rng.chance(150)) {
      offer.deal = 1;
      offer.date = qv::Date{season_year_ + 1, 7, 1};
    } else {
      offer.deal = rng.chance(700) ? 2 : 8;
      offer.date = today.plus_days(rng.range(14, 180));
    }
    tm.offers.push_back(offer);
  }
}

// The first list mirrors the world's current injuries, which must exist by now. The second is made
// up here for random players and matches no injury record.
void Builder::make_injury_manager(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  InjuryManager& im = world_.injury_manager;
  im.first.reserve(world_.injuries.size());
  for (const InjuryRecord& r : world_.injuries) {
    // Both fields are needed for an entry, so an injury lacking either one is left out.
    if (!r.player_uid || !r.date) continue;
    InjuryEntry e;
    e.back = *r.date;
    e.player_uid = r.player_uid;
    // The milestone: the check-up halfway through.
    if (r.start) e.milestone = r.start->plus_days(qv::days_between(*r.start, *r.date) / 2);
    e.index = static_cast<int>(rng.below(8));
    im.first.push_back(e);
  }
  // Injuries already over.
  for (const WorldPlayer& p : world_.players) {
    if (!rng.chance(8)) continue;
    InjuryEntry e;
    e.back = today.plus_days(-rng.range(1, 200));
    // Counted back from the return date, so the milestone lies 3 to 20 days before it.
    e.milestone = e.back.plus_days(-rng.range(3, 20));
    e.player_uid = p.record.uid;
    e.index = static_cast<int>(rng.below(8));
    im.second.push_back(e);
  }
}

void Builder::make_retirements(Rng& rng) {
  RetirementManager& rm = world_.retirements;
  rm.lead = static_cast<size_t>(rng.range(0, 4));
  for (size_t i = 0; i < world_.players.size(); ++i) {
    // The plan's age is read by the same index as the player, which relies on the two lists
    // growing together.
    const int age = player_plans_[i].age;
    if (age < 34 || !rng.chance(300)) continue;
    // From 37 on the player stops at the end of this season; from 34 to 36 it may be one season
    // later. In a 2024 season that means 30 June 2025 or 2026.
    const int years = age >= 37 ? 1 : static_cast<int>(rng.range(1, 2));
    RetirementEntry e{world_.players[i].record.uid, pack_date(june_30(season_year_ + years))};
    (rng.chance(400) ? rm.announced : rm.unannounced).push_back(e);
  }
}

void Builder::make_scouting(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  ScoutManager& s = world_.scouting;
  s.human = static_cast<uint32_t>(world_.special.human_manager_staff_uid);
  // Without a human manager or a managed club there is nobody to own a shortlist, so lists stays
  // untouched.
  if (!s.human || managed_club_ == SIZE_MAX) return;
  const int64_t own = world_.clubs[managed_club_].uid;

  // The best players elsewhere, and some of the youngest.
  std::vector<size_t> order(world_.players.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto ca = [&](size_t i) { return world_.players[i].record.ability->current.value_or(0); };
  // Compares the club a player plays for, so the managed club's own players out on loan count as
  // elsewhere.
  auto elsewhere = [&](size_t i) { return world_.players[i].record.club_uid != own; };
  std::vector<size_t> best, young;
  {
    std::vector<size_t> pool;
    for (size_t i : order)
      if (elsewhere(i) && !world_.players[i].female) pool.push_back(i);
    // partial_sort needs its middle within the range, so a pool smaller than 15 is taken whole.
    const size_t n = std::min<size_t>(15, pool.size());
    // partial_sort does not keep equals in order, so ties fall back to the player index; without
    // that the picks could differ between libraries.
    std::partial_sort(pool.begin(), pool.begin() + static_cast<ptrdiff_t>(n), pool.end(),
                      [&](size_t a, size_t b) { return ca(a) != ca(b) ? ca(a) > ca(b) : a < b; });
    best.assign(pool.begin(), pool.begin() + static_cast<ptrdiff_t>(n));
    // Takes the first eight of 20 or under in index order, without ranking them by ability.
    for (size_t i : order)
      if (elsewhere(i) && player_plans_[i].age <= 20 && young.size() < 8) young.push_back(i);
  }
  // Makes one entry per player in the order given, so the target list stays ranked best first.
  auto entries = [&](const std::vector<size_t>& players) {
    std::vector<ShortlistEntry> out;
    for (size_t i : players) {
      ShortlistEntry e;
      e.player_uid = world_.players[i].record.uid;
      const qv::Date added = today.plus_days(-rng.range(0, 90));
      e.added = shortlist_day(added, static_cast<int>(rng.range(0, 3)));
      // Of the ten outcomes, 0 to 3 expire 90 days after being added, 4 and 5 never expire, and 6
      // to 9 leave the expiry unset. Entries are at most 90 days old, so a dated one does not
      // lapse before the game date.
      const uint64_t expiry = rng.below(10);
      if (expiry < 4) {
        e.expires = shortlist_day(added.plus_days(90), 0);
      } else if (expiry < 6) {
        e.expires = ShortlistDay{1, 0, 1900};  // the game's "never"
      }
      out.push_back(e);
    }
    return out;
  };
  // Builds a list without entries. Each call draws its creation date, so the order of the calls
  // below is part of what a seed produces.
  auto list = [&](std::string name, int type, int marker, ShortlistTail tail) {
    Shortlist l;
    l.name = std::move(name);
    l.type = type;
    l.marker = marker;
    l.tail = tail;
    l.made = shortlist_day(today.plus_days(-rng.range(20, 200)), 0);
    return l;
  };
  Shortlist targets = list("Transfer Targets", 0, 6, ShortlistTail::c);
  targets.entries = entries(best);
  Shortlist youth = list("Youth Watch", 0, 7, ShortlistTail::c);
  youth.entries = entries(young);
  youth.spare = 4;
  s.lists.push_back(std::move(targets));
  s.lists.push_back(std::move(youth));
  // The last three lists stay empty; they differ in type, marker and tail.
  s.lists.push_back(list("Scouting Assignments", 1, 6, ShortlistTail::a));
  s.lists.push_back(list("Loan Options", 2, 6, ShortlistTail::b));
  s.lists.push_back(list("Staff Shortlist", 5, 7, ShortlistTail::c));
}

}  // namespace gamesave::worldgen::detail
