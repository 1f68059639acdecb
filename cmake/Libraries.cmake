# The libraries quillmoor links, as targets of our own (qm_curses, qm_toml, qm_yaml, qm_inih,
# qm_sqlite, qm_libpq_header). By default the C++ runtime and the libraries Debian ships as static archives
# are linked statically: every command then starts with only libc and libm to load, where the
# shared forms cost several times the start-up of an empty process. libpq is never linked; it
# is loaded when a database handle is made.
option(QM_STATIC_DEPS "Link the C++ runtime, ncursesw, yaml-cpp, inih and SQLite statically" ON)
if(QM_SANITIZE OR QM_FUZZ)
  # The sanitizer runtimes expect the shared C++ runtime.
  set(QM_STATIC_DEPS OFF)
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(LIBPQ REQUIRED libpq)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(Threads REQUIRED)

add_library(qm_libpq_header INTERFACE)
target_include_directories(qm_libpq_header INTERFACE ${LIBPQ_INCLUDE_DIRS})

add_library(qm_curses INTERFACE)
add_library(qm_toml INTERFACE)
add_library(qm_yaml INTERFACE)
add_library(qm_inih INTERFACE)
add_library(qm_sqlite INTERFACE)

if(QM_STATIC_DEPS)
  find_library(QM_NCURSESW_A libncursesw.a REQUIRED)
  find_library(QM_TINFO_A libtinfo.a REQUIRED)
  find_library(QM_YAML_CPP_A libyaml-cpp.a REQUIRED)
  find_library(QM_INIH_A libinih.a REQUIRED)
  target_include_directories(qm_curses INTERFACE ${NCURSESW_INCLUDE_DIRS})
  target_compile_options(qm_curses INTERFACE ${NCURSESW_CFLAGS_OTHER})
  target_link_libraries(qm_curses INTERFACE ${QM_NCURSESW_A} ${QM_TINFO_A})
  # Debian ships toml++ only as a shared library, which would bring the shared C++ runtime
  # back; its header-only form compiles into the one reader that uses it.

  target_include_directories(qm_toml INTERFACE $<TARGET_PROPERTY:tomlplusplus::tomlplusplus,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(qm_toml INTERFACE TOML_HEADER_ONLY=1)
  target_include_directories(qm_yaml INTERFACE $<TARGET_PROPERTY:yaml-cpp,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(qm_yaml INTERFACE ${QM_YAML_CPP_A})
  target_include_directories(qm_inih INTERFACE ${INIH_INCLUDE_DIRS})
  target_link_libraries(qm_inih INTERFACE ${QM_INIH_A})
  # Recordings are written only by the live view; linked in, SQLite costs plain commands no
  # library to load at start.
  find_library(QM_SQLITE3_A libsqlite3.a REQUIRED)
  target_include_directories(qm_sqlite INTERFACE ${SQLITE3_INCLUDE_DIRS})
  target_link_libraries(qm_sqlite INTERFACE ${QM_SQLITE3_A} ${CMAKE_DL_LIBS} Threads::Threads m)
  add_link_options(-static-libstdc++ -static-libgcc)
else()
  target_link_libraries(qm_curses INTERFACE PkgConfig::NCURSESW)
  target_link_libraries(qm_toml INTERFACE tomlplusplus::tomlplusplus)
  target_link_libraries(qm_yaml INTERFACE yaml-cpp)
  target_link_libraries(qm_inih INTERFACE PkgConfig::INIH)
  target_link_libraries(qm_sqlite INTERFACE PkgConfig::SQLITE3)
endif()
