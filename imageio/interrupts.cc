// SPDX-License-Identifier: Apache-2.0
#include "imageio/interrupts.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include "imageio/temporary_registry.h"

namespace vora::imageio {
namespace {

// Removes temporary files when an interrupt arrives, and sweeps a folder for those of runs that
// died without doing so. InstallInterruptCleanup sets the owner tag and makes OnSignal the
// handler; OnSignal ends the process through RemoveAndEnd or, while a DeferInterrupts exists,
// leaves the signal in an atomic for the last destructor to act on. CleanUpAfterGoneRuns uses no
// signal state: it parses the process id back out of file names and acts only where that process
// no longer exists.
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A count rather than a flag, so that DeferInterrupts objects may overlap; atomic because the
// handler can read it in the middle of other code.
std::atomic<int> deferring{0};
std::atomic<int> deferred{0};  // the signal that came while deferring, 0 for none

void RemoveTemporary(const char* path) { ::unlink(path); }

// Only async-signal-safe calls: unlink, sigaction, raise.
void RemoveAndEnd(int signal) {
  // The files go first: when ~DeferInterrupts calls this, outside a handler, the raise below can
  // end the process at once.
  ForEachTemporary(RemoveTemporary);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);  // delivered, with its default action, once the handler returns
}

void OnSignal(int signal) {
  const int saved = errno;
  if (deferring.load() > 0) {
    // A later signal overwrites an earlier one, so the process ends by the last that came.
    deferred.store(signal);
  } else {
    RemoveAndEnd(signal);
  }
  // The interrupted code may be between a failed call and its reading of errno.
  errno = saved;
}

// ".NAME.KIND-pPID-R-C" with KIND "tmp" or "old": the NAME and the PID, or PID 0 when `name` is not one.
struct Leftover {
  std::string_view target;
  long pid = 0;
};

// The last marker in the name counts, as NAME may contain one itself. ".a.tmp-p42-7-0" with kind
// "tmp" has its marker at 2, leaving "42-7-0": target "a", pid 42.
Leftover ParseLeftover(std::string_view name, std::string_view kind) {
  if (name.size() < 2 || name[0] != '.') return {};
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+.
  std::string marker = ".";
  marker += kind;
  marker += "-p";
  const std::size_t at = name.rfind(marker);
  if (at == std::string_view::npos || at < 2) return {};
  std::string_view rest = name.substr(at + marker.size());
  long pid = 0;
  int parts = 0;
  // PID-R-C: three numbers, each followed by a dash but the last.
  for (;;) {
    unsigned long long number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // A trailing dash ends here too, as nothing is left to parse.
    if (error != std::errc() || end == rest.data()) return {};
    if (parts++ == 0) pid = static_cast<long>(number);
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (rest.empty()) break;
    if (rest[0] != '-') return {};
    rest.remove_prefix(1);
  }
  // Process id 0 must not get through: kill() would take it as the caller's whole process group.
  if (parts != 3 || pid <= 0) return {};
  return {name.substr(1, at - 1), pid};
}

// Signal 0 only probes. EPERM means that the process exists under another user, so ESRCH alone
// counts as gone; a reused id keeps the leftover in place.
bool OwnerIsGone(long pid) {
  if (pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// lstat does not follow links, so a symbolic link with a matching name is refused.
bool IsOwnRegularFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

}  // namespace

std::string ProcessOwnerTag() {
  std::string tag = "p";
  tag += std::to_string(::getpid());
  return tag;
}

void InstallInterruptCleanup() {
  SetTemporaryOwner(ProcessOwnerTag());
  for (const int signal : kCleanedSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = OnSignal;
    sigemptyset(&handler.sa_mask);
    // Each handler blocks all three signals, so a second one cannot break into the removal.
    for (const int other : kCleanedSignals) sigaddset(&handler.sa_mask, other);
    ::sigaction(signal, &handler, nullptr);
  }
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

DeferInterrupts::DeferInterrupts() { ++deferring; }

DeferInterrupts::~DeferInterrupts() {
  if (--deferring == 0) {
    // The exchange takes the signal and clears it in one step; 0 means that none came.
    if (const int signal = deferred.exchange(0)) RemoveAndEnd(signal);
  }
}

std::vector<std::filesystem::path> CleanUpAfterGoneRuns(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> done;
  std::error_code error;
  // A folder that cannot be opened sets the error and gives no entries, so the result is empty.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (const Leftover temporary = ParseLeftover(name, "tmp"); temporary.pid > 0) {
      if (OwnerIsGone(temporary.pid) && IsOwnRegularFile(entry.path()) && ::unlink(entry.path().c_str()) == 0) {
        done.push_back(entry.path());
      }
    } else if (const Leftover backup = ParseLeftover(name, "old"); backup.pid > 0) {
      if (!OwnerIsGone(backup.pid) || !IsOwnRegularFile(entry.path())) continue;
      const std::filesystem::path target = folder / std::string(backup.target);
      struct stat status {};
      // With lstat a dangling link counts as a target that is there, and the backup is dropped
      // rather than restored.
      const bool targetThere = ::lstat(target.c_str(), &status) == 0;
      // link() would fail on a target that appeared meanwhile, where rename() would replace it.
      const bool settled = targetThere ? ::unlink(entry.path().c_str()) == 0
                                       : ::link(entry.path().c_str(), target.c_str()) == 0 &&
                                             ::unlink(entry.path().c_str()) == 0;
      if (settled) done.push_back(entry.path());
    }
  }
  return done;
}

}  // namespace vora::imageio
