# An input may spell a category text of up to 48 MB or write both reports: fewer of them in
# the suite.
talvinor_add_fuzzer(reports SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/reports_fuzzer.cpp"
                    LIBS reports RUNS 3000)
