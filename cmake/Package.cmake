# The Debian package, made by CPack from the install rules: `cpack -G DEB` in the build tree writes
# vora_<version>_amd64.deb. What it depends on is computed from the programs by dpkg-shlibdeps.
# The Python module (install component "python") stays out: it belongs in a python3- package of its own.
set(VORA_PACKAGE_MAINTAINER "Vora developers <vora@example.org>" CACHE STRING
  "Maintainer of the Debian package, \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vora developers")
set(CPACK_PACKAGE_CONTACT ${VORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo disparity estimation and view reconstruction")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "Vora estimates a block disparity field of a stereo pair by block matching,
renders it as a grey image, reconstructs the view from the left image and the
disparities and measures the reconstruction by PSNR. It takes 256 x 256 grey
images as headerless raw files.

This package holds the Qt desktop program vora, whose texts are Chinese, and
the command-line tool vora-cli for scripts, which also estimates stereo
sequences on every core.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wqy-microhei)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
