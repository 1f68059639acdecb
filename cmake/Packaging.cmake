# Packaging: installs the binary (stripped) and the manual page, and describes the Debian package.

# Run as a script (cmake -DQM_GROFF=... -DQM_CHECK_MAN_PAGE=page -P this file), it checks that
# the page renders without a single warning.
if(CMAKE_SCRIPT_MODE_FILE AND QM_CHECK_INSTALL)
  # Run as a script with -DQM_CHECK_INSTALL=<build dir> -DQM_WORK=<scratch dir> -DQM_READELF=...,
  # it installs the build into a scratch prefix, both as usual and with the debug component, and
  # checks that the installed binary has no debug information but names the file that has it.
  file(REMOVE_RECURSE "${QM_WORK}")
  foreach(step IN ITEMS plain debug)
    set(component "")
    if(step STREQUAL "debug")
      set(component --component debug)
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${QM_CHECK_INSTALL}" --prefix "${QM_WORK}/${step}"
                            ${component} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "install (${step}) failed: ${err}")
    endif()
  endforeach()
  execute_process(COMMAND "${QM_READELF}" -S "${QM_WORK}/plain/bin/quillmoor" OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.debug_info" OR NOT sections MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "the installed binary keeps its debug information or does not name it:\n${sections}")
  endif()
  if(EXISTS "${QM_WORK}/plain/bin/.debug")
    message(FATAL_ERROR "a plain install also installed the debug information")
  endif()
  execute_process(COMMAND "${QM_READELF}" -S "${QM_WORK}/debug/bin/.debug/quillmoor.debug" OUTPUT_VARIABLE sections)
  if(NOT sections MATCHES "\\.debug_info")
    message(FATAL_ERROR "the debug component holds no debug information:\n${sections}")
  endif()
  file(REMOVE_RECURSE "${QM_WORK}")
  return()
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${QM_GROFF}" -man -Tutf8 -ww -z "${QM_CHECK_MAN_PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "groff (status ${status}) on ${QM_CHECK_MAN_PAGE}:\n${out}")
  endif()
  return()
endif()

include(GNUInstallDirs)

set(QM_PACKAGE_MAINTAINER "quillmoor maintainers <maintainers@quillmoor.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

# Debian wants manual pages compressed with gzip -9n (-n keeps the name and time stamp out,
# so the same page always gives the same bytes); fall back to the plain page without gzip.
set(qm_man_page "${PROJECT_SOURCE_DIR}/docs/quillmoor.1")
find_program(QM_GZIP gzip)
if(QM_GZIP)
  set(qm_man_dir "${PROJECT_BINARY_DIR}/man")
  set(qm_man_installed "${qm_man_dir}/quillmoor.1.gz")
  add_custom_command(
    OUTPUT "${qm_man_installed}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${qm_man_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${qm_man_page}" "${qm_man_dir}/quillmoor.1"
    COMMAND "${QM_GZIP}" -9 -n -f "${qm_man_dir}/quillmoor.1"
    DEPENDS "${qm_man_page}"
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS "${qm_man_installed}")
else()
  set(qm_man_installed "${qm_man_page}")
endif()
install(FILES "${qm_man_installed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The binary is installed and packaged without its debug information, which is nine tenths of
# its size. The build tree keeps both: the binary as linked, for debugging in place, and
# stripped/quillmoor with stripped/quillmoor.debug, the debug information on its own, which the
# stripped binary names (.gnu_debuglink). `cmake --install <build> --component debug` installs
# that file where debuggers look for it: .debug/ beside the installed binary.
if(CMAKE_OBJCOPY)
  set(qm_stripped_dir "${PROJECT_BINARY_DIR}/stripped")
  add_custom_command(
    OUTPUT "${qm_stripped_dir}/quillmoor" "${qm_stripped_dir}/quillmoor.debug"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${qm_stripped_dir}"
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:quillmoor>" "${qm_stripped_dir}/quillmoor.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug --strip-unneeded
            "--add-gnu-debuglink=${qm_stripped_dir}/quillmoor.debug" "$<TARGET_FILE:quillmoor>"
            "${qm_stripped_dir}/quillmoor"
    DEPENDS quillmoor "$<TARGET_FILE:quillmoor>"
    COMMENT "Keeping the debug information apart from the installed binary"
    VERBATIM)
  add_custom_target(stripped ALL DEPENDS "${qm_stripped_dir}/quillmoor" "${qm_stripped_dir}/quillmoor.debug")
  install(PROGRAMS "${qm_stripped_dir}/quillmoor" DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${qm_stripped_dir}/quillmoor.debug" DESTINATION "${CMAKE_INSTALL_BINDIR}/.debug"
          COMPONENT debug EXCLUDE_FROM_ALL)
  find_program(QM_READELF readelf)
  if(QM_TESTS AND QM_READELF)
    add_test(NAME docs_install_is_stripped
             COMMAND "${CMAKE_COMMAND}" "-DQM_CHECK_INSTALL=${PROJECT_BINARY_DIR}"
                     "-DQM_WORK=${PROJECT_BINARY_DIR}/install-check" "-DQM_READELF=${QM_READELF}"
                     -P "${CMAKE_CURRENT_LIST_FILE}")
    set_tests_properties(docs_install_is_stripped PROPERTIES LABELS docs)
  endif()
else()
  install(TARGETS quillmoor RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The manual page check: groff reports a misspelt macro or a bad escape only as a warning, with
# exit status 0, so the test fails on any output at all.
find_program(QM_GROFF groff)
if(QM_TESTS AND QM_GROFF)
  add_test(NAME docs_manpage_renders_cleanly
           COMMAND "${CMAKE_COMMAND}" "-DQM_GROFF=${QM_GROFF}" "-DQM_CHECK_MAN_PAGE=${qm_man_page}"
                   -P "${CMAKE_CURRENT_LIST_FILE}")
  set_tests_properties(docs_manpage_renders_cleanly PROPERTIES LABELS docs)
endif()

if(QM_SANITIZE OR QM_FUZZ)
  message(STATUS "Instrumented build: a package made from it would depend on the sanitizer runtimes")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quillmoor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "quillmoor")
set(CPACK_PACKAGE_CONTACT "${QM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal tool for looking after PostgreSQL servers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "quillmoor keeps one host profile per PostgreSQL server (host, database, user,\n"
    "password) in a workspace under ~/.quillmoor. The add command saves a new profile\n"
    "from a full-screen form; the load command picks a saved profile from a keyboard\n"
    "menu and starts the monitoring dashboard on it. An activity log records what\n"
    "was saved, refused and loaded.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "database")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The run-time dependencies are whatever libraries the binary really links, as dpkg-shlibdeps
# (from dpkg-dev) finds them, so they never drift from the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only what the binary links. libpq is opened at run time when a database
# handle is made, and the statically linked ncursesw still reads the terminal descriptions.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5, ncurses-base")

include(CPack)
