# SPDX-License-Identifier: Apache-2.0
# vora_include_root(<target> <folder>): makes <folder> (a path from the project root, such as imaging or
# app/framework) the only project folder that <target> and its users see through <target>, so that a
# library can include its own headers and those of the libraries it links, and the compiler refuses
# anything else: imaging/ cannot include imageio/, cli/ or app/; imageio/ cannot include cli/ or app/.
#
# The root is a folder of the build tree holding one symbolic link, named like the source folder, to
# it: "imaging/border.h" resolves through <build>/include_roots/<target>/imaging. The sources stay where
# they are; programs, tests and benchmarks at the top may still add the project root themselves.
function(vora_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
