#pragma once
// The punches a simulated terminal holds: read from a CSV file or generated from a seed.
#include <string>
#include <vector>

#include "SimOptions.h"
#include "platform/zk/ZkClient.h"

struct SimPunch {
  std::string user_id;
  zk::Timestamp time;
};

// Lines "user_id,YYYY-MM-DD HH:MM:SS"; blank lines are skipped. Dates need not be real ones:
// a terminal holds what its clock packed (2063-05-12, 2025-02-30, 2133-08-18 06:28:15), so any
// day 1-31 of any month from 2000 up to the largest packed time is taken. Throws
// std::runtime_error naming the line that does not parse.
std::vector<SimPunch> load_punches(const std::string& path);

// Deterministic for a given plan: every user punches `punches_per_day` times on each of `days`
// days from 2024-01-01, in time order.
std::vector<SimPunch> generate_punches(const PunchPlan& plan);
