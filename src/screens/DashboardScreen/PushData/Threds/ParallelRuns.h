#pragma once
// Runs `job(0)` ... `job(count - 1)` on up to `limit` threads started for the purpose (on the
// calling thread when one is enough) and returns when every job has ended. Jobs must not throw.
#include <cstddef>
#include <functional>

void run_in_parallel(std::size_t count, std::size_t limit, const std::function<void(std::size_t)>& job);
