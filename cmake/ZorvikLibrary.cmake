# zorvik_library(NAME SOURCES file...): a static library whose headers are seen by its users, and
# only by them, under their path from src/ ("lib/core/PushCycle.h"). Each library gets its own
# include root in the build tree holding links to its own headers, so a file that includes a
# header of a library it does not link fails to compile instead of failing at link time.
function(zorvik_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  add_library(${name} STATIC ${arg_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  foreach(source ${arg_SOURCES})
    if(source MATCHES "\\.h$")
      get_filename_component(absolute ${source} ABSOLUTE)
      file(RELATIVE_PATH relative ${ZORVIK_SOURCE_ROOT} ${absolute})
      get_filename_component(folder ${root}/${relative} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${absolute} ${root}/${relative} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
endfunction()
