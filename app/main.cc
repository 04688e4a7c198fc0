// SPDX-License-Identifier: Apache-2.0
// The desktop program: the framework's entry runs theApp (app/vora.h).
#include <QCoreApplication>

#include "app/framework/application.h"
#include "app/vora.h"
#include "imageio/cpu_quota.h"
#include "imageio/interrupts.h"

int main(int argc, char** argv) {
  vora::imageio::InstallInterruptCleanup();
  vora::imageio::ApplyCgroupCpuQuota();
  QCoreApplication::setApplicationVersion(QStringLiteral(VORA_VERSION));  // what --version prints
  theApp.SetVersionNotice(QStringLiteral(VORA_COPYRIGHT "\n" VORA_LICENSE_NOTICE));
  return fw::FrameworkMain(argc, argv);
}
