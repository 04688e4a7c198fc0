// SPDX-License-Identifier: Apache-2.0
// The desktop program: the framework's entry runs theApp (app/vora.h).
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "app/framework/application.h"
#include "app/messages.h"
#include "app/vora.h"
#include "imageio/cpu_quota.h"
#include "imageio/interrupts.h"
#include "imaging/kernel_choice.h"
#include "imaging/thread_pool.h"

namespace {

// The engine's warnings, on stderr, where the program's own command-line messages go too.
void Warn(const std::string& sentence) {
  std::fprintf(stderr, "%s%s\n", msg::kWarningPrefix, sentence.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  vora::imageio::InstallInterruptCleanup();
  vora::ThreadPool::SetShortfallReporter(Warn);
  vora::imageio::ApplyCgroupCpuQuota();
  if (const std::string warning = vora::KernelChoiceWarning(); !warning.empty()) Warn(warning);
  QCoreApplication::setApplicationVersion(QStringLiteral(VORA_VERSION));  // what --version prints
  theApp.SetVersionNotice(QStringLiteral(VORA_COPYRIGHT "\n" VORA_LICENSE_NOTICE));
  return fw::FrameworkMain(argc, argv);
}
