# The compiler options of every target that Halvic builds, set per target: halvic_target_flags()
# gives a target Halvic's warnings and the instrumentation the build asks for. Options set for a
# whole directory would reach targets that are not ours (GoogleTest's sources on Windows) and
# would leave no trace on the target itself; halvic_check_target_flags() then makes sure that no
# target of the source tree was left out.

set(HALVIC_WARNINGS -Wall -Wextra -Wpedantic -Wconversion)

# halvic_instrumentation: what HALVIC_SANITIZE or HALVIC_BUILD_FUZZERS adds to every target,
# chosen at configure time. The fuzz build instruments everything for coverage, so that the fuzzer
# sees the engine's branches; its fuzz targets add the fuzzer's own main() (fuzz/CMakeLists.txt).
add_library(halvic_instrumentation INTERFACE)
if(HALVIC_SANITIZE OR HALVIC_BUILD_FUZZERS)
  set(HALVIC_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  target_compile_options(halvic_instrumentation INTERFACE ${HALVIC_SANITIZERS}
                         $<$<BOOL:${HALVIC_BUILD_FUZZERS}>:-fsanitize=fuzzer-no-link>)
  target_link_options(halvic_instrumentation INTERFACE -fsanitize=address,undefined)
endif()

# halvic_target_flags(TARGET): Halvic's warnings and instrumentation for TARGET.
function(halvic_target_flags target)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${HALVIC_WARNINGS}>")
  target_link_libraries(${target} PRIVATE halvic_instrumentation)
  set_property(TARGET ${target} PROPERTY HALVIC_FLAGS_SET TRUE)
endfunction()

# halvic_check_target_flags(): stops the configure when a target compiled from the source tree has
# not had halvic_target_flags(), which would build it without the warnings or, worse, without the
# sanitizers that the rest of the program was built with.
function(halvic_check_target_flags)
  set(directories ${PROJECT_SOURCE_DIR})
  set(missing)
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subdirectory} ours)
      if(ours)
        list(APPEND directories ${subdirectory})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(set ${target} HALVIC_FLAGS_SET)
      if(type MATCHES "EXECUTABLE|LIBRARY$" AND NOT type STREQUAL "INTERFACE_LIBRARY"
         AND NOT set)
        list(APPEND missing ${target})
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "These targets need halvic_target_flags(TARGET) after they are added "
                        "(cmake/halvic_warnings.cmake): ${missing}")
  endif()
endfunction()
