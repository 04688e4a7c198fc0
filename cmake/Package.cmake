# SPDX-License-Identifier: Apache-2.0
# The Debian packages, made by CPack from the install rules in one run: `cpack -G DEB` in the build tree
# writes vora_<version>_amd64.deb (the programs: install component Unspecified) and, where the Python
# module is built for Debian's own python3, python3-vora_<version>_amd64.deb (component python3_vora:
# the module in /usr/lib/python3/dist-packages). What they depend on is computed by dpkg-shlibdeps.
set(VORA_PACKAGE_MAINTAINER "Vora developers <vora@example.org>" CACHE STRING
  "Maintainer of the Debian packages, \"Name <address>\"")
# Under a domain reserved for examples, like the maintainer's address, until the project holds one.
set(VORA_HOMEPAGE "https://vora.example.org" CACHE STRING
  "The project's web address; the AppStream metainfo's screenshot lies under it, at docs/desktop.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vora developers")
set(CPACK_PACKAGE_CONTACT ${VORA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORA_HOMEPAGE})
# Each package's description below starts with its own synopsis line. CPack would put the one summary
# above both unless the summary is its default, which it then leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# The first paragraph of both packages' descriptions; lines of at most 80 columns, as Debian's tools
# show them.
set(vora_description_intro
  "Vora estimates the disparities of a stereo pair by block matching, draws them
in grey or in colour, and performs intermediate view reconstruction (IVR): it
rebuilds a view from the other image and the disparities and measures the
reconstruction by its PSNR. It takes two roads: 256 x 256 grey images as
headerless raw files, writing the results as raw files beside them; and pairs
of any size in PNG, JPEG, PGM/PPM or raw, with search ranges up to 1024, either
view as reference, exports as PFM, KITTI PNG, colour maps or point clouds, and
the Middlebury and KITTI measures against a ground truth.")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME vora)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "stereo disparity estimation and intermediate view reconstruction
${vora_description_intro}

This package holds the Qt desktop program vora, whose texts are Chinese, and
the command-line tool vora-cli for scripts, which also estimates stereo
sequences on every core.")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS fonts-wqy-microhei)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# python3-vora: only for a module built for Debian's own python3, whose modules live in
# /usr/lib/python3/dist-packages; a module for another interpreter (a virtual environment, a python3
# of its own prefix) would not import there.
if(TARGET vora_python)
  execute_process(COMMAND ${VORA_PYTHON_EXECUTABLE} -c "import sys; print(sys.prefix, sys.base_prefix)"
    OUTPUT_VARIABLE python_prefixes OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(python_prefixes STREQUAL "/usr /usr")
    string(REPLACE "." ";" python_version "${VORA_PYTHON_VERSION}")
    list(GET python_version 0 python_major)
    list(GET python_version 1 python_minor)
    math(EXPR next_minor "${python_minor} + 1")
    list(APPEND CPACK_COMPONENTS_ALL python3_vora)
    set(CPACK_DEBIAN_PYTHON3_VORA_PACKAGE_NAME python3-vora)
    set(CPACK_DEBIAN_PYTHON3_VORA_DESCRIPTION "stereo disparity estimation and view reconstruction - Python 3
${vora_description_intro}

This package holds the Python 3 module vora: the same engine and files as
vora-cli, on numpy arrays.")
    set(CPACK_DEBIAN_PYTHON3_VORA_PACKAGE_SECTION python)
    set(CPACK_DEBIAN_PYTHON3_VORA_PACKAGE_DEPENDS
      "python3 (>= ${VORA_PYTHON_VERSION}~), python3 (<< ${python_major}.${next_minor}), python3-numpy")
  else()
    message(STATUS "No python3-vora package: the module is built for ${VORA_PYTHON_EXECUTABLE}, not Debian's python3")
  endif()
endif()

include(CPack)
