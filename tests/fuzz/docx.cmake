# The saved document is read back with libzip and pugixml, independently of the server.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(pugixml REQUIRED)
talvinor_add_fuzzer(docx SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/docx_fuzzer.cpp"
                    LIBS automation PkgConfig::LIBZIP pugixml::pugixml RUNS 5000)
