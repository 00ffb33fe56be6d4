/*
 * Starts a program with its standard output on a pipe and holds the constructor until the
 * program's first line says that it is listening. The port is taken from the end of that line. The
 * destructor asks the child to end and then waits for it, so that no zombie stays behind.
 */
#include "SimChild.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

SimChild::SimChild(const std::string& program, const std::vector<std::string>& arguments) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  std::string line;
  char c = 0;
  pollfd p{out[0], POLLIN, 0};
  // The 20 seconds limit each wait for a byte, not the whole line. A child that exits early ends
  // the loop through end of file.
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1)
    line.push_back(c);
  ::close(out[0]);
  if (line.rfind("listening on ", 0) != 0) throw std::runtime_error("simulator did not start: " + line);
  // A line ending in ":4370" gives 4370; stoi() stops at the newline.
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
}

SimChild::~SimChild() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}
