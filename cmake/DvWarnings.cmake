# dv_warnings(target): the project's warning set, errors in CI (DV_WERROR).
function(dv_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(DV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# dv_core_library(name SOURCES ... LINKS ...): one library target per core subsystem folder.
function(dv_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/core)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  dv_warnings(${name})
endfunction()
