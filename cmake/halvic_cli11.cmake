# CLI11, the command line's parser, as the target CLI11::CLI11. Debian packages it for Linux only;
# it is headers only, so the Windows build uses those same headers. They stay where they are and
# are searched after every include directory of MinGW-w64 (-idirafter): a header that MinGW-w64
# has, the standard library's above all, is never taken from the system's /usr/include.
if(CMAKE_CROSSCOMPILING AND WIN32)
  find_path(HALVIC_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            DOC "The folder that holds CLI11's CLI/ (apt-get install libcli11-dev)" REQUIRED)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_compile_options(CLI11::CLI11 INTERFACE "SHELL:-idirafter ${HALVIC_CLI11_INCLUDE_DIR}")
else()
  find_package(CLI11 CONFIG REQUIRED)
endif()
