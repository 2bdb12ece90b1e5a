// Runs a host tool as a child process and collects what it says.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"

// Where the child's standard output goes.
enum class ToolStdout {
  kCaptured,    // into ToolRun::out
  kBrokenPipe,  // a pipe whose reader is gone before the child starts
  kClosed,      // no handle 1 at all
};

struct ToolRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// Runs program with args; the child gets at most address_space_bytes of
// memory when that is not 0, so that a run-away allocation fails fast, and
// may write files of at most file_size_bytes when that is not 0.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                       rlim_t address_space_bytes = 0, ToolStdout to = ToolStdout::kCaptured,
                       rlim_t file_size_bytes = 0) {
  std::string out_path = testsupport::TempPattern("tool-out");
  std::string err_path = testsupport::TempPattern("tool-err");
  const int out = mkstemp(out_path.data());
  const int err = mkstemp(err_path.data());
  int broken[2] = {-1, -1};
  if (to == ToolStdout::kBrokenPipe && pipe(broken) == 0) close(broken[0]);
  ToolRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child starts with SIGPIPE as a shell gives it: ending the process.
    signal(SIGPIPE, SIG_DFL);
    if (to == ToolStdout::kCaptured) dup2(out, 1);
    else if (to == ToolStdout::kBrokenPipe) dup2(broken[1], 1);
    else close(1);
    if (broken[1] >= 0) close(broken[1]);
    dup2(err, 2);
    if (address_space_bytes) {
      const rlimit limit{address_space_bytes, address_space_bytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (file_size_bytes) {
      const rlimit limit{file_size_bytes, file_size_bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (broken[1] >= 0) close(broken[1]);
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid)
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  close(out);
  close(err);
  run.out = testsupport::ReadFile(out_path);
  run.err = testsupport::ReadFile(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}
