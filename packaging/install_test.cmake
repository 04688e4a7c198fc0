# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into PREFIX and checks that the program and its desktop files land where the
# desktop looks for them, and that the Python module, where built, imports from there.
# Run by ctest: cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DDATADIR=... [-DPYTHON=... -DPYTHON_DIR=...] -P
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(file
    ${BINDIR}/vora
    ${DATADIR}/applications/vora.desktop
    ${DATADIR}/mime/packages/vora.xml)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Each icon is a PNG of its folder's size: the width and height stand in the IHDR chunk at byte 16.
foreach(size 16 32 64)
  foreach(icon apps/vora.png mimetypes/application-x-vora-raw.png)
    set(path ${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/${icon})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "not installed: ${path}")
    endif()
    file(READ ${path} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 16 dimensions)
    math(EXPR expected_hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" expected_hex ${expected_hex})
    string(LENGTH ${expected_hex} digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT 0 ${pad} zeros)
    set(side ${zeros}${expected_hex})
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${side}${side}")
      message(FATAL_ERROR "${path}: not a ${size} x ${size} PNG (${header})")
    endif()
  endforeach()
endforeach()

# The scalable icons are SVG drawings of the 32-pixel artwork.
foreach(icon apps/vora.svg mimetypes/application-x-vora-raw.svg)
  set(path ${PREFIX}/${DATADIR}/icons/hicolor/scalable/${icon})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
  file(READ ${path} svg)
  if(NOT svg MATCHES "<svg [^>]*viewBox=\"0 0 32 32\"" OR NOT svg MATCHES "<rect ")
    message(FATAL_ERROR "${path}: not an SVG drawing of 32 x 32 pixels")
  endif()
endforeach()

# The menu entry starts the installed program with the chosen file and names the type it opens.
file(READ ${PREFIX}/${DATADIR}/applications/vora.desktop entry)
foreach(line "Exec=vora %f" "Icon=vora" "MimeType=application/x-vora-raw;")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "vora.desktop lacks \"${line}\"")
  endif()
endforeach()

# Where the desktop's own checker is installed, the entry must pass it (hints are fine, errors are not).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/${DATADIR}/applications/vora.desktop
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "vora.desktop does not validate:\n${report}")
  endif()
endif()

if(PYTHON)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${PYTHON_DIR}
            ${PYTHON} -c "import vora; print(vora.__file__, end='')"
    RESULT_VARIABLE result OUTPUT_VARIABLE module ERROR_VARIABLE errors)
  cmake_path(IS_PREFIX PREFIX "${module}" NORMALIZE installed)
  if(NOT result EQUAL 0 OR NOT installed)
    message(FATAL_ERROR "the installed module does not import from ${PREFIX}/${PYTHON_DIR}: ${module}${errors}")
  endif()
  if(NOT EXISTS ${PREFIX}/${PYTHON_DIR}/vora.pyi)
    message(FATAL_ERROR "the type stub is not installed beside the module: ${PYTHON_DIR}/vora.pyi")
  endif()
endif()
