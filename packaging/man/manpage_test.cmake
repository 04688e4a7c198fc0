# SPDX-License-Identifier: Apache-2.0
# Renders a manual page as man does for a reader (UTF-8, 80 columns) with groff's warnings on, and
# fails on any warning, when a section a reader looks for is missing, or when a text of EXPECT (texts
# separated by |) is not on the page. cmake -DPAGE=x.1.gz -DEXPECT=... -P
find_program(MAN man REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING=
          ${MAN} --warnings=w -l ${PAGE}
  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE}: status ${result}\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES)
  if(NOT text MATCHES "\n${section}\n")
    message(FATAL_ERROR "${PAGE} has no ${section} section:\n${text}")
  endif()
endforeach()
string(REPLACE "|" ";" expected "${EXPECT}")
foreach(item ${expected})
  string(FIND "${text}" "${item}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} does not show \"${item}\":\n${text}")
  endif()
endforeach()
