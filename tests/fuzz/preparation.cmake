# The literal transcription lives with the engine's tests, which the fuzzing build leaves out;
# its one source is compiled in here.
talvinor_add_fuzzer(preparation
                    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/preparation_fuzzer.cpp"
                            "${PROJECT_SOURCE_DIR}/tests/engine/engine_oracle.cpp"
                    LIBS engine)
target_include_directories(preparation_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/tests/engine")
