# Working files up to 64 KB: a Count's allowance of empty lines and the heap's share of the
# file only show on files of some size.
talvinor_add_fuzzer(restore SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/restore_fuzzer.cpp"
                    LIBS store MAX_LEN 65536 RUNS 10000)
