# A restore of a data file of many megabytes takes seconds: the suite's fresh inputs stay
# within 64 KB, the seeds reach the full size.
talvinor_add_fuzzer(ini SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/ini_fuzzer.cpp" LIBS store
                    LARGE 65536)
