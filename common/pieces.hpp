// Work split into pieces on threads of their own: how many pieces a job is
// worth, and running them. The calling thread runs the first piece, and any
// piece whose thread cannot be started, so the work is always done. A piece
// given to run_pieces must not throw: each catches what it needs to hand
// back; run_pieces_rethrowing catches for its pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace qv {

// `work` units in pieces of at least `piece_units`, no more pieces than the
// cores or `max_pieces`; at least one.
inline size_t piece_count(size_t work, size_t piece_units, size_t max_pieces) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1,
                          std::min({work / std::max<size_t>(1, piece_units), cores, max_pieces}));
}

// Runs piece(0) .. piece(pieces - 1) and returns once all have ended.
inline void run_pieces(size_t pieces, const std::function<void(size_t)>& piece) {
  std::vector<std::thread> helpers;
  size_t started = 1;  // piece 0 is this thread's
  try {
    helpers.reserve(pieces > 0 ? pieces - 1 : 0);
    for (; started < pieces; ++started) helpers.emplace_back(piece, started);
  } catch (...) {
    // No thread to be had: this thread runs the pieces left over.
  }
  if (pieces > 0) piece(0);
  for (size_t i = started; i < pieces; ++i) piece(i);
  for (std::thread& t : helpers) t.join();
}

// As run_pieces, for pieces that may throw: once all have ended, what the
// lowest-numbered failing piece threw is raised again, as one thread
// running them in order would have met it first.
inline void run_pieces_rethrowing(size_t pieces, const std::function<void(size_t)>& piece) {
  std::vector<std::exception_ptr> failures(pieces);
  run_pieces(pieces, [&](size_t i) {
    try {
      piece(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qv
