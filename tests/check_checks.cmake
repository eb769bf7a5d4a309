# The two source checks fail when what they check is broken: each runs on a small tree made here
# with one fault, and must fail naming it. Run as cmake -DTESTS=<tests folder> -DWORK=<scratch
# folder> -P this file.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")

function(expect_failure what pattern)
    execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(status EQUAL 0)
        message(FATAL_ERROR "${what}: the check passed:\n${out}")
    endif()
    if(NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: the check failed without naming the fault (${pattern}):\n${out}")
    endif()
    message(STATUS "${what}: fails as it should")
endfunction()

# A test source that no CMakeLists.txt names.
file(WRITE "${WORK}/tests/suite/CMakeLists.txt" "add_executable(kept_test kept_test.cpp)\n")
file(WRITE "${WORK}/tests/suite/kept_test.cpp" "")
file(WRITE "${WORK}/tests/suite/forgotten_test.cpp" "")
expect_failure("a test source in no target" "tests/suite/forgotten_test.cpp"
               -DTESTS=${WORK}/tests -P ${TESTS}/check_tests_built.cmake)

# Includes against a table: lower may not include upper, and a folder with no row.
set(table "# Doc\n\n## Dependencies\n\n| folder | may include |\n|---|---|\n")
string(APPEND table "| `upper` | `lower` |\n| `lower` | — |\n\n## Next\n\n| `stray` | `upper` |\n")
file(WRITE "${WORK}/doc.md" "${table}")
file(WRITE "${WORK}/upper/Upper.h" "#include \"lower/Lower.h\"\n")
file(WRITE "${WORK}/lower/Lower.h" "#include <vector>\n#include \"lower/Other.h\"\n")
file(WRITE "${WORK}/lower/Other.h" "")
set(check -DROOT=${WORK} -DTABLE=${WORK}/doc.md -P ${TESTS}/check_includes.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} ${check} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "includes that the table allows were refused:\n${out}")
endif()
file(WRITE "${WORK}/lower/Gst.h" "#include <gst/gst.h>\n")
file(WRITE "${WORK}/upper/Direct.cpp" "#include \"lower/Gst.h\"\n  #  include <glib-object.h>\n")
expect_failure("GLib included past the one header" "upper/Direct.cpp has #  include <glib-object.h>"
               -DGST_HEADER=lower/Gst.h ${check})
file(REMOVE "${WORK}/upper/Direct.cpp")
file(WRITE "${WORK}/lower/Back.cpp" "#include \"upper/Upper.h\"\n")
expect_failure("an include against the table" "lower/Back.cpp includes upper/Upper.h" ${check})
file(REMOVE "${WORK}/lower/Back.cpp")
file(WRITE "${WORK}/upper/inner/Inner.h" "")
expect_failure("a folder with no row" "upper/inner/ has sources and no row" ${check})
file(REMOVE_RECURSE "${WORK}/upper/inner")
file(REMOVE_RECURSE "${WORK}/lower")
expect_failure("a row of a folder that is gone" "names lower, which does not exist" ${check})
