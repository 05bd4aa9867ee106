# The package is read back with libzip and pugixml, independently of the writer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(pugixml REQUIRED)
talvinor_add_fuzzer(xlsx SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/xlsx_fuzzer.cpp"
                    LIBS xlsx PkgConfig::LIBZIP pugixml::pugixml RUNS 5000)
