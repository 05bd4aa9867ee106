# An input may spell a category text of up to 48 MB: fewer of them in the suite.
talvinor_add_fuzzer(reports SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/reports_fuzzer.cpp"
                    LIBS engine RUNS 3000)
