# The source release: OUTPUT/nubrak-VERSION.tar.xz holds exactly what git tracks at the
# last commit of the checkout SOURCE, under nubrak-VERSION/, once its resources and its
# NEWS agree on the version.
#   cmake -DSOURCE=<checkout> -DOUTPUT=<folder> -P Dist.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/News.cmake")
find_program(GIT git REQUIRED)
find_program(XZ xz REQUIRED)
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)

function(git out_var)
  execute_process(COMMAND "${GIT}" -C "${SOURCE}" ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

git(top rev-parse --show-toplevel)
if(NOT top STREQUAL SOURCE)
  message(FATAL_ERROR "${SOURCE} is not the top of a git checkout: a release is made from one")
endif()
git(commit rev-parse --verify HEAD^{commit})
# The version as the commit has it, which the tarball holds, whatever the work tree holds.
set(committed "${OUTPUT}/HEAD")  # its NEWS is then named HEAD/NEWS
file(MAKE_DIRECTORY "${committed}")
foreach(file NEWS data/Nubrak.resources)
  git(text show "HEAD:${file}")
  get_filename_component(name "${file}" NAME)
  file(WRITE "${committed}/${name}" "${text}\n")
endforeach()
nubrak_read_version("${committed}/Nubrak.resources" version)
nubrak_read_news("${committed}/NEWS" "${version}")  # stops when NEWS names another
file(REMOVE_RECURSE "${committed}")

git(changed status --porcelain --untracked-files=no)
if(NOT changed STREQUAL "")
  message(WARNING "Changes not committed are not in the tarball, which holds commit ${commit}:\n${changed}")
endif()

set(name "nubrak-${version}")
set(tarball "${OUTPUT}/${name}.tar.xz")
git(ignored archive --format=tar "--prefix=${name}/" -o "${OUTPUT}/${name}.tar" HEAD)
# One thread: xz's output then depends on nothing but the input.
execute_process(COMMAND "${XZ}" -9 -T1 -f "${OUTPUT}/${name}.tar" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xz could not compress ${OUTPUT}/${name}.tar")
endif()
git(files ls-tree -r --name-only HEAD)
string(REGEX MATCHALL "\n" lines "\n${files}")
list(LENGTH lines count)
message(STATUS "${tarball}: the ${count} files of commit ${commit}, under ${name}/")
