#include <iostream>

#include "cli/cli.h"
#include "imageio/interrupts.h"

int main(int argc, char** argv) {
  vora::imageio::InstallInterruptCleanup();
  return vora::cli::RunCli(argc, argv, std::cout, std::cerr);
}
