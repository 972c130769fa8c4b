// A tiny save laid out byte by byte for the package's own tests and the fuzz
// seeds: two players, two staff (one a human manager), two clubs with
// finances, a stadium index, humans and tactics, and the model records that
// go with them. Options switch on the variant shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamesave/writer.hpp"

namespace gamesave::testing {

struct TinyOptions {
  bool duplicate_person = false;    // the first player's window holds two person blocks
  bool summary_with_names = false;  // the clock sits behind summary names and a manager
  bool grouped_tactics = false;     // tactics stored in two headed groups
  bool long_finance_tail = false;   // last finance entry of 72 bytes
  bool long_stadium_rows = false;   // stadium rows of 184 bytes
  bool bad_sponsor_list = false;    // the second club's sponsor list fails its check
  int extra_humans = 0;             // further human managers with tailed contracts
  bool compress = false;            // zstd on every section
  int extra_players = 0;            // copies of the second player (for timing large saves)
  std::string build = "27.0.0+2493426";
};

// Little-endian byte appender.
struct Bytes {
  std::vector<uint8_t> b;
  size_t size() const { return b.size(); }
  void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<unsigned>((v >> (8 * i)) & 0xFF));
  }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
  void put_u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

SaveContents tiny_save(const TinyOptions& options = {});
std::vector<uint8_t> tiny_save_bytes(const TinyOptions& options = {});

// Uids of the tiny world.
inline constexpr uint32_t PLAYER_A = 1001;
inline constexpr uint32_t PLAYER_B = 2002000001;
inline constexpr uint32_t STAFF_A = 5001;
inline constexpr uint32_t HUMAN = 5002;
inline constexpr uint32_t CLUB_A = 70;
inline constexpr uint32_t CLUB_B = 71;

}  // namespace gamesave::testing
