#pragma once
// zorvik-termsim as a child process of the benchmark: spawned, ready after its "listening on"
// line, stopped by its pid.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class SimChild {
 public:
  SimChild(const std::string& program, const std::vector<std::string>& arguments);
  ~SimChild();
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};
