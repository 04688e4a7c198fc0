# SPDX-License-Identifier: Apache-2.0
# vora_set_warnings(<target>): the project's warning set, as errors when VORA_WARNINGS_AS_ERRORS is on.
function(vora_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<$<BOOL:${VORA_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()
