# The window's resources: the style sheet ":/assets/workspace.qss", the brand image, the
# empty-list picture and the icons under ":/assets/icons/".
#
# The icons are the Remix Icon drawings that scripts/setup fetches into third_party/, and our own
# drawings in assets/images/; all are rendered from SVG to PNG here, so no picture is kept twice.
find_package(Qt5 5.15 REQUIRED COMPONENTS Svg)

add_executable(formbridge-rendersvg assets/rendersvg.cpp)
target_link_libraries(formbridge-rendersvg PRIVATE Qt5::Core Qt5::Gui Qt5::Svg)
set_property(TARGET formbridge-rendersvg PROPERTY COMPILE_OPTIONS -Wall -Wextra)

set(remixiconDir ${CMAKE_CURRENT_SOURCE_DIR}/third_party/node_modules/remixicon/icons)
set(remixIcons
  more-2-fill settings-3-line folder-open-line information-line file-word-2-fill file-text-line
  checkbox-circle-fill file-list-3-line search-line eye-line folder-line stop-circle-line
  refresh-line send-plane-line checkbox-circle-line close-circle-line time-line arrow-down-s-line)
if(NOT EXISTS ${remixiconDir})
  message(FATAL_ERROR "The Remix icons are missing from ${remixiconDir}: run scripts/setup.")
endif()

set(uiAssetsDir ${CMAKE_CURRENT_BINARY_DIR}/assets/ui)
set(uiAssetFiles)
set(uiQrcEntries)

# render(OUTPUT_NAME SVG WIDTH HEIGHT [COLOUR])
function(formbridge_render name svg width height)
  set(output ${uiAssetsDir}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${uiAssetsDir}/icons
    COMMAND formbridge-rendersvg ${output} ${svg} ${width} ${height} ${ARGN}
    DEPENDS formbridge-rendersvg ${svg}
    VERBATIM)
  set(uiAssetFiles ${uiAssetFiles} ${output} PARENT_SCOPE)
  set(uiQrcEntries "${uiQrcEntries}    <file alias=\"${name}\">${output}</file>\n" PARENT_SCOPE)
endfunction()

# Icons are drawn at 96 pixels, four times their usual size, so that they stay sharp on screens
# with a scale factor of 2 and more.
foreach(icon ${remixIcons})
  file(GLOB_RECURSE svg ${remixiconDir}/*/${icon}.svg)
  if(NOT svg)
    message(FATAL_ERROR "The Remix icon ${icon} is missing from ${remixiconDir}.")
  endif()
  if(icon STREQUAL arrow-down-s-line)
    # Shown by the style sheet as it is, in the muted text colour.
    formbridge_render(icons/${icon}.png ${svg} 96 96 "#6d819f")
  else()
    formbridge_render(icons/${icon}.png ${svg} 96 96)
  endif()
endforeach()
set(imagesDir ${CMAKE_CURRENT_SOURCE_DIR}/assets/images)
formbridge_render(icons/lrmx-editor.png ${imagesDir}/lrmx-editor.svg 96 96)
formbridge_render(icons/check-white.png ${imagesDir}/check-white.svg 48 48)
formbridge_render(brand-logo.png ${imagesDir}/brand-logo.svg 216 216)
formbridge_render(offline-empty.png ${imagesDir}/offline-empty.svg 1020 600)

set(uiQrcEntries "${uiQrcEntries}    <file alias=\"workspace.qss\">${CMAKE_CURRENT_SOURCE_DIR}/assets/workspace.qss</file>\n")
file(GENERATE OUTPUT ${uiAssetsDir}/ui.qrc CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/assets\">
${uiQrcEntries}  </qresource>
</RCC>
")
add_custom_command(OUTPUT ${uiAssetsDir}/qrc_ui.cpp
  COMMAND Qt5::rcc --name ui --output ${uiAssetsDir}/qrc_ui.cpp ${uiAssetsDir}/ui.qrc
  DEPENDS ${uiAssetsDir}/ui.qrc ${uiAssetFiles} ${CMAKE_CURRENT_SOURCE_DIR}/assets/workspace.qss
  VERBATIM)

# Linked as object files for the same reason as the forms' resources (assets/assets.cmake).
add_library(formbridge-ui-assets OBJECT ${uiAssetsDir}/qrc_ui.cpp)
set_target_properties(formbridge-ui-assets PROPERTIES AUTOMOC OFF)
target_link_libraries(formbridge-ui-assets PRIVATE Qt5::Core)
