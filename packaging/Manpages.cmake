# SPDX-License-Identifier: Apache-2.0
# vora(1) and vora-cli(1), made at build time by help2man from the programs' own --help (so the pages
# list exactly the options the programs take) and an include file each for what help cannot say.
find_program(VORA_HELP2MAN help2man)
if(NOT VORA_HELP2MAN)
  message(STATUS "help2man not found: no manual pages (scripts/setup installs it)")
  return()
endif()
find_program(VORA_GZIP gzip REQUIRED)

set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_dir})
set(man_pages)
set(man_programs vora-cli)
# What each page must show from its program's help, beside the sections every page has.
set(man_expect_vora-cli "vora-cli estimate [OPTIONS] RIGHT LEFT" "--block N" "--out DIR" "--frames K"
  "vora-cli psnr [OPTIONS] REFERENCE MEASURED")
if(VORA_BUILD_APP)
  list(APPEND man_programs vora)
  set(man_expect_vora "--version" "--help")
endif()
foreach(program ${man_programs})
  set(page ${man_dir}/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND}
      -DHELP2MAN=${VORA_HELP2MAN} -DGZIP=${VORA_GZIP}
      -DWRAPPER=${CMAKE_CURRENT_SOURCE_DIR}/man/help_for_man.sh
      -DPROGRAM=$<TARGET_FILE:${program}>
      -DINCLUDE=${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.h2m
      -DOUTPUT=${page}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/man/make_manpage.cmake
    DEPENDS ${program} man/${program}.h2m man/help_for_man.sh man/make_manpage.cmake
    COMMENT "Making the manual page ${program}(1)"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(vora_manpages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(BUILD_TESTING)
  # man renders each page with its warnings on; any line on stderr is a fault in the page.
  foreach(program ${man_programs})
    string(REPLACE ";" "|" expect "${man_expect_${program}}")
    add_test(NAME packaging.manpage.${program}
      COMMAND ${CMAKE_COMMAND} -DPAGE=${man_dir}/${program}.1.gz -DEXPECT=${expect}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/man/manpage_test.cmake)
    set_tests_properties(packaging.manpage.${program} PROPERTIES LABELS packaging)
  endforeach()
endif()
