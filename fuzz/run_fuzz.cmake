# Runs one fuzz target for a bounded time on a fresh copy of its seed corpus; fails on a finding.
# Expects FUZZER, CORPUS, WORK and SECONDS; EXTRA holds further libFuzzer options (may be empty).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/artifacts")
file(COPY "${CORPUS}/" DESTINATION "${WORK}/corpus")

# An input that takes seconds is a hang: report it with its reproducer rather than be killed by
# the test's own time limit without one.
set(command "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -artifact_prefix=${WORK}/artifacts/
            -print_final_stats=1)
if(EXTRA)
  list(APPEND command ${EXTRA})
endif()
list(APPEND command "${WORK}/corpus")
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fuzzer exited with ${status}; reproducers in ${WORK}/artifacts")
endif()
