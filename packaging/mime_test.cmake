# SPDX-License-Identifier: Apache-2.0
# Builds a MIME database of the system's freedesktop.org types plus ours in WORK_DIR and checks, through
# PROBE (Qt's MIME database), that a headerless raw file gets our type while a camera raw file with its
# magic keeps the camera type. Exits 77 (skipped) where the system's database or its tool is missing.
find_program(UPDATE_MIME update-mime-database)
set(system_xml /usr/share/mime/packages/freedesktop.org.xml)
if(NOT UPDATE_MIME OR NOT EXISTS ${system_xml})
  message("skipped: no shared MIME database on this machine")
  cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/mime/packages ${WORK_DIR}/home)
file(COPY ${system_xml} ${MIME_XML} DESTINATION ${WORK_DIR}/mime/packages)
execute_process(COMMAND ${UPDATE_MIME} ${WORK_DIR}/mime RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "update-mime-database failed: ${result}")
endif()

# A headerless image is any 65536 bytes; a camera raw file starts with the camera type's magic.
string(REPEAT "A" 65536 pixels)
file(WRITE ${WORK_DIR}/headerless.raw "${pixels}")
# CMake strings hold no NUL byte, so printf writes the magic.
execute_process(COMMAND printf "IIU\\000\\010\\000\\000\\000" OUTPUT_FILE ${WORK_DIR}/camera.raw
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write the camera sample")
endif()
file(APPEND ${WORK_DIR}/camera.raw "${pixels}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${WORK_DIR} XDG_DATA_HOME=${WORK_DIR}/home
          ${PROBE} ${WORK_DIR}/headerless.raw ${WORK_DIR}/camera.raw
  OUTPUT_VARIABLE types RESULT_VARIABLE result)
set(expected "application/x-vora-raw\nimage/x-panasonic-rw\n")
if(NOT result EQUAL 0 OR NOT types STREQUAL expected)
  message(FATAL_ERROR "MIME types: got\n${types}expected\n${expected}")
endif()
