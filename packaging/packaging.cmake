# Installation and the Debian package.
#
# The three programs live together in libexec/formbridge/: the window and the console program
# find the WPS helper beside their own executable (the real one, through /proc/self/exe), so
# bin/ holds only relative links to them. The rest is what a desktop needs to offer the window
# in its menu: the desktop entry, the icon in the hicolor theme drawn from our brand logo, the
# AppStream metainfo, and the manual pages.
#
#   cmake --build build --target deb     # build/formbridge_<version>_<arch>.deb

set(packagingSource ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(packagingBinary ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(brandLogo ${CMAKE_CURRENT_SOURCE_DIR}/assets/images/brand-logo.svg)
set(formbridgeAppId com.corvela.formbridge)
set(formbridgeProgramDir libexec/formbridge)
set(formbridgeDocDir share/doc/formbridge)
# The Maintainer field and the changelog's signature; a release build names the real address.
set(FORMBRIDGE_PACKAGE_MAINTAINER "Corvela FormBridge maintainers <formbridge@corvela.invalid>"
  CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

find_program(FORMBRIDGE_HELP2MAN help2man)
find_program(FORMBRIDGE_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${packagingBinary}/bin ${packagingBinary}/man)

install(TARGETS formbridge formbridge-cli corvela-doc-converter
  RUNTIME DESTINATION ${formbridgeProgramDir})
foreach(program formbridge formbridge-cli)
  file(CREATE_LINK ../${formbridgeProgramDir}/${program} ${packagingBinary}/bin/${program} SYMBOLIC)
  install(FILES ${packagingBinary}/bin/${program} DESTINATION bin)
endforeach()

# The release date, in the changelog and the metainfo, is the day the build was configured, or
# the one SOURCE_DATE_EPOCH names for a reproducible build.
string(TIMESTAMP formbridgeReleaseDate "%Y-%m-%d" UTC)
string(TIMESTAMP formbridgeChangelogDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(formbridgeMaintainer ${FORMBRIDGE_PACKAGE_MAINTAINER})
configure_file(${packagingSource}/${formbridgeAppId}.metainfo.xml.in
  ${packagingBinary}/${formbridgeAppId}.metainfo.xml @ONLY)
configure_file(${packagingSource}/changelog.in ${packagingBinary}/changelog @ONLY)

set(packageFiles)
# Debian keeps manual pages and changelogs compressed, with no name or time in the gzip header
# so that two builds of one version give the same bytes.
function(formbridge_gzip output input)
  add_custom_command(OUTPUT ${output}
    COMMAND ${FORMBRIDGE_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input})
  set(packageFiles ${packageFiles} ${output} PARENT_SCOPE)
endfunction()

formbridge_gzip(${packagingBinary}/man/formbridge.1.gz ${packagingSource}/formbridge.1)
install(FILES ${packagingBinary}/man/formbridge.1.gz DESTINATION share/man/man1)
if(FORMBRIDGE_HELP2MAN)
  # The console program's page is its --help text.
  add_custom_command(OUTPUT ${packagingBinary}/man/formbridge-cli.1
    COMMAND ${FORMBRIDGE_HELP2MAN} --no-info --section 1
            --name "convert cadre approval forms between Word and LRMX from a terminal"
            --include ${packagingSource}/formbridge-cli.h2m
            --output ${packagingBinary}/man/formbridge-cli.1 $<TARGET_FILE:formbridge-cli>
    DEPENDS formbridge-cli ${packagingSource}/formbridge-cli.h2m
    VERBATIM)
  formbridge_gzip(${packagingBinary}/man/formbridge-cli.1.gz ${packagingBinary}/man/formbridge-cli.1)
  install(FILES ${packagingBinary}/man/formbridge-cli.1.gz DESTINATION share/man/man1)
else()
  message(STATUS "help2man is missing (scripts/setup installs it): "
                 "the package is made without the manual page of formbridge-cli")
endif()
formbridge_gzip(${packagingBinary}/changelog.gz ${packagingBinary}/changelog)
install(FILES ${packagingBinary}/changelog.gz ${packagingSource}/copyright
  DESTINATION ${formbridgeDocDir})

# The menu icon at the sizes desktops ask for, drawn from the brand logo like the window's own
# picture, and the drawing itself for any other size.
set(formbridgeIconSizes 16 22 24 32 48 64 128 256 512)
foreach(size ${formbridgeIconSizes})
  set(icon ${packagingBinary}/icons/${size}x${size}/${formbridgeAppId}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packagingBinary}/icons/${size}x${size}
    COMMAND formbridge-rendersvg ${icon} ${brandLogo} ${size} ${size}
    DEPENDS formbridge-rendersvg ${brandLogo}
    VERBATIM)
  list(APPEND packageFiles ${icon})
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${brandLogo} DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${formbridgeAppId}.svg)

install(FILES ${packagingSource}/${formbridgeAppId}.desktop DESTINATION share/applications)
install(FILES ${packagingBinary}/${formbridgeAppId}.metainfo.xml DESTINATION share/metainfo)

# Part of every build, so that the package test finds everything made.
add_custom_target(formbridge-package-files ALL DEPENDS ${packageFiles})

# CPack installs through the build's preinstall target, which would otherwise build the whole
# tree with its tests first: cpack, the package target and cmake --install take what is built,
# and the deb target below builds what the package needs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME formbridge)
set(CPACK_PACKAGE_VENDOR Corvela)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FORMBRIDGE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Writer converts legacy .doc files when WPS Office is missing (the headless build is enough);
# the window and the generated forms need a font with the Chinese characters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libreoffice-writer | libreoffice-writer-nogui, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
file(READ ${packagingSource}/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Packs what is built: only the three programs and the files above are made first, not the
# whole tree with its tests.
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_dependencies(deb formbridge formbridge-cli corvela-doc-converter formbridge-package-files)
