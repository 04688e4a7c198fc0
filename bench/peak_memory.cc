// SPDX-License-Identifier: Apache-2.0
// vora-peak-memory FILE PROGRAM [ARGUMENTS...]: runs PROGRAM with its arguments and writes its peak
// resident set, in kilobytes, to FILE; exits with PROGRAM's status.
//
// For the benchmarks, which cannot take a child's peak themselves: a process started from a large one
// (by fork or by posix_spawn) counts the large one's resident pages at its start as its own. Started from
// this small process, PROGRAM counts only this process's few pages.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vora-peak-memory FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%ld\n", usage.ru_maxrss);
  if (std::fclose(out) != 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
