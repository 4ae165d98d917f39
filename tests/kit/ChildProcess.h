#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The programs the test rigs start: daemons, mocks and their command-line tools.

struct TChildOptions {
  // Standard output and error of the child; -1 keeps the test's own.
  int Out = -1;
  int Err = -1;
  // Handed to the child as descriptor 3; -1 for none.
  int Keep = -1;
  // The child's whole environment; none gives it the test's own.
  const std::vector<std::string>* Env = nullptr;
};

// Starts Argv[0] (a path, or a name searched along PATH) with standard input from /dev/null,
// an empty signal mask and no descriptor above 2 but Keep. The child is killed when the thread
// that started it ends, so a crashed test leaves nothing behind. Raises when it cannot fork.
pid_t SpawnChild(const std::vector<std::string>& Argv, const TChildOptions& Options = {});

// Waits for the child to end; its wait status.
int ReapChild(pid_t Pid);

// Asks the child to end with SIGTERM, kills it when it is still there after two seconds, reaps
// it and sets Pid to -1. Nothing for a Pid of 0 or less.
void EndChild(pid_t& Pid);

// Runs Argv to its end with standard output and error together in Output; the exit code, or -1
// when a signal ended it.
int RunCapture(const std::vector<std::string>& Argv, std::string& Output,
               const std::vector<std::string>* Env = nullptr);
