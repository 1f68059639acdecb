# Packaging: installs the manual page beside the binary and describes the Debian package.

# Run as a script (cmake -DQM_GROFF=... -DQM_CHECK_MAN_PAGE=page -P this file), it checks that
# the page renders without a single warning.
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
