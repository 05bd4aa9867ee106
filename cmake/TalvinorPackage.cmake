# What a Debian installation holds besides the program, and the package that `cpack -G DEB`
# makes of it in a Release build: talvinor_<version>_amd64.deb.
include(GNUInstallDirs)

set(talvinor_app_id "org.talvinor.Talvinor")
set(talvinor_resources_dir "${PROJECT_SOURCE_DIR}/resources")
set(talvinor_package_dir "${PROJECT_BINARY_DIR}/package")

# The metainfo's release is the build the about box states (dd.mm.yyyy there).
string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" "\\3-\\2-\\1" TALVINOR_RELEASE_DATE
                     "${TALVINOR_BUILD_DATE}")
configure_file("${talvinor_resources_dir}/${talvinor_app_id}.metainfo.xml"
               "${talvinor_package_dir}/${talvinor_app_id}.metainfo.xml" @ONLY)
# The manual page in English and in Russian, compressed as Debian keeps its manual pages,
# without a time stamp, when configured.
find_program(TALVINOR_GZIP gzip REQUIRED)
foreach(page talvinor talvinor.ru)
  configure_file("${talvinor_resources_dir}/${page}.1" "${talvinor_package_dir}/${page}.1" @ONLY)
  execute_process(COMMAND "${TALVINOR_GZIP}" -9n -c "${talvinor_package_dir}/${page}.1"
                  OUTPUT_FILE "${talvinor_package_dir}/${page}.1.gz" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(talvinor_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/talvinor")
install(FILES "${talvinor_resources_dir}/${talvinor_app_id}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${talvinor_resources_dir}/icons/talvinor.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${talvinor_app_id}.svg")
install(FILES "${talvinor_package_dir}/${talvinor_app_id}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${talvinor_package_dir}/talvinor.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${talvinor_package_dir}/talvinor.ru.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/ru/man1"
        RENAME talvinor.1.gz)
# The data files' own type, known by their first section, so that a file manager opens them here.
install(FILES "${talvinor_resources_dir}/${talvinor_app_id}.mime.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME "${talvinor_app_id}.xml")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
              "${talvinor_resources_dir}/debian/copyright"
        DESTINATION "${talvinor_doc_dir}")
# The user's guide in Russian, the same text that «Справка» → «Руководство» shows.
install(FILES "${talvinor_resources_dir}/guide/guide-ru.md" DESTINATION "${talvinor_doc_dir}")

set(CPACK_PACKAGE_NAME "talvinor")
set(CPACK_PACKAGE_VENDOR "The Talvinor developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Talvinor developers <developers@talvinor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "closing record of an archival inventory")
# One paragraph, wrapped as a control file's description lines are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Тальвинор helps an archivist close an inventory: it counts the storage"
       "units from the first to the last file number, with letter-suffixed,"
       "found, withdrawn, skipped, not found and not accepted files, warns about"
       "numbers that stand in several lists, and writes the closing record as a"
       "spreadsheet (.xlsx) and a text document (.docx). The window is in"
       "Russian; the reports can also be made from data files on the command"
       "line, without a window.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://talvinor.org/")
# The libraries the program links come from shlibdeps; what it loads by name does not: Qt's
# SVG image plugin (the menu icons), Qt's Russian texts of the standard buttons and dialogs, and
# the fonts it puts in place of the designed Windows ones. The plugin's package is whichever holds
# it on the release built on: libqt6svg6 in Debian 12, qt6-svg-plugins in Debian 13.
find_package(Qt6 QUIET COMPONENTS Core)
set(talvinor_svg_plugin "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/imageformats/libqsvg.so")
execute_process(COMMAND dpkg-query -S "${talvinor_svg_plugin}" OUTPUT_VARIABLE talvinor_svg_owner
                RESULT_VARIABLE talvinor_svg_status ERROR_QUIET)
set(talvinor_svg_plugin_package "")
if(talvinor_svg_status EQUAL 0)
  string(REGEX REPLACE "[:,].*" "" talvinor_svg_plugin_package "${talvinor_svg_owner}")
endif()
if(talvinor_svg_plugin_package STREQUAL "")
  message(WARNING "No Debian package holds Qt's SVG image plugin (${talvinor_svg_plugin}) here; "
                  "the package will not depend on it")
  set(talvinor_svg_plugin_package_depends "")
else()
  set(talvinor_svg_plugin_package_depends "${talvinor_svg_plugin_package}, ")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "${talvinor_svg_plugin_package_depends}qt6-translations-l10n, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
