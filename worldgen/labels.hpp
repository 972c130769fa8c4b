// The coded values a generated world uses: the labels the package attaches
// to staff jobs, corporate facilities and mentalities when it decodes them
// from raw bytes (FORMAT.md), and the labels the world gives the coded
// fields of its model records.
#pragma once

#include <cstdint>
#include <string_view>

#include "gamesave/coded.hpp"

namespace gamesave::worldgen {

// A Coded with the label's value equal to the raw code; an empty label
// name gives a Coded without a label.
Coded coded(int64_t raw, std::string_view label);

Coded staff_job(int code);
Coded corporate_facilities(int code);  // 1..6, 255 unset
Coded mentality(int code);             // 1..7

inline constexpr int GENDER_MALE = 0;
inline constexpr int GENDER_FEMALE = 1;
Coded club_gender(int raw);

Coded value_state(int raw);    // 0 OK, 1 UNKNOWN
Coded contract_kind(int raw);  // 0 part time .. 4 non contract
Coded squad_status(int raw);   // 0 key player .. 6 not needed
Coded end_source(int raw);     // 0 contract, 1 player record
Coded clause_kind(int code);

}  // namespace gamesave::worldgen
