# Each input builds a folder of files and links and writes through the seam: slower than a parse.
talvinor_add_fuzzer(file_writer SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/file_writer_fuzzer.cpp"
                    LIBS store RUNS 3000)
