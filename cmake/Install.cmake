
# Targets add themselves with install(TARGETS ...); the desktop integration files live in packaging/.
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/CMakeLists.txt)
  add_subdirectory(packaging)
endif()
