# SPDX-License-Identifier: Apache-2.0
# Makes one manual page from a program's own help with help2man, plus the include file for the sections
# the help cannot give, then compresses it as Debian wants (gzip -9, no name or time stamp inside).
# cmake -DHELP2MAN=... -DGZIP=... -DWRAPPER=help_for_man.sh -DPROGRAM=... -DINCLUDE=... -DOUTPUT=x.1.gz -P
get_filename_component(page ${OUTPUT} NAME_WLE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(roff ${folder}/${page})

# The desktop program needs no display for --help; the Chinese help needs a UTF-8 locale to pass through.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          ${HELP2MAN} --no-info --locale=C.UTF-8 --include=${INCLUDE} --output=${roff}.new
          "sh ${WRAPPER} ${PROGRAM}"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}:\n${errors}")
endif()

# A command's heading ends in the colon that help2man's layout rule needs; the page does not show it.
file(READ ${roff}.new text)
string(REGEX REPLACE "\n\\.SS \"([^\n]*):\"\n" "\n.SS \"\\1\"\n" text "${text}")
file(WRITE ${roff} "${text}")
file(REMOVE ${roff}.new)

execute_process(COMMAND ${GZIP} -9 -n -f ${roff} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${roff}")
endif()
