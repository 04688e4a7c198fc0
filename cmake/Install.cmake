# SPDX-License-Identifier: Apache-2.0
# Targets add themselves with install(TARGETS ...); the desktop integration files, the manual pages and
# the completion live in packaging/, the Debian package's settings in Package.cmake.
include(Package)
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/CMakeLists.txt)
  add_subdirectory(packaging)
endif()
