// The desktop program: the framework's entry runs theApp (app/vora.h).
#include <QCoreApplication>

#include "app/framework/application.h"
#include "imageio/interrupts.h"

int main(int argc, char** argv) {
  vora::imageio::InstallInterruptCleanup();
  QCoreApplication::setApplicationVersion(QStringLiteral(VORA_VERSION));  // what --version prints
  return fw::FrameworkMain(argc, argv);
}
