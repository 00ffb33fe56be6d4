/*
 * Takes the cycle's turn, then the sign-in's, against one shared deadline; if the first times out,
 * the second is not tried.
 */
#include "lib/core/ClientTurns.h"

ClientTurns::Quiet ClientTurns::wait_for_quiet(std::chrono::steady_clock::time_point until) {
  Quiet quiet{std::unique_lock(push_cycle_, std::defer_lock), std::unique_lock(sign_in_, std::defer_lock)};
  if (quiet.cycle.try_lock_until(until)) quiet.sign_in.try_lock_until(until);
  return quiet;
}
