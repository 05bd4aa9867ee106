# The reference algorithm lives with the engine's tests, which the fuzzing build leaves out;
# its one source is compiled in here. The suite's fresh inventories above 200,000 items are
# only counted; the seeds are prepared whole up to the bound.
talvinor_add_fuzzer(preparation
                    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/preparation_fuzzer.cpp"
                            "${PROJECT_SOURCE_DIR}/tests/engine/engine_oracle.cpp"
                    LIBS engine LARGE 200000)
target_include_directories(preparation_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/tests/engine")
