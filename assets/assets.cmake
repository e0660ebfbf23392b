# The built-in Word templates and the layout rules, as the resources ":/assets/cadre-template.docx"
# (3.0 form), ":/assets/cadre-template-v4.docx" (4.0 form) and ":/assets/font-rules.json".
#
# The templates live as readable XML parts in assets/templates/ and are packed here by our own
# package writer. The pack tool compiles the writer's few sources itself instead of linking the
# core library, because the core library carries the resources the tool produces.
add_executable(formbridge-packdocx assets/packdocx.cpp
  base/error.cpp base/error.h
  package/zipreader.cpp package/zipreader.h
  package/zipwriter.cpp package/zipwriter.h)
target_include_directories(formbridge-packdocx PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(formbridge-packdocx PRIVATE Qt5::Core Qt5::Gui PkgConfig::LIBDEFLATE)
# A tool that runs during the build stays out of the fuzz build's instrumentation.
set_property(TARGET formbridge-packdocx PROPERTY COMPILE_OPTIONS -Wall -Wextra)

set(formTemplateParts
  "[Content_Types].xml" _rels/.rels docProps/app.xml docProps/core.xml
  word/_rels/document.xml.rels word/document.xml word/fontTable.xml word/settings.xml
  word/styles.xml)
set(formsDir ${CMAKE_CURRENT_BINARY_DIR}/assets)
set(formTemplates)
foreach(form v3 v4)
  if(form STREQUAL v3)
    set(output ${formsDir}/cadre-template.docx)
  else()
    set(output ${formsDir}/cadre-template-v4.docx)
  endif()
  set(sourceFolder ${CMAKE_CURRENT_SOURCE_DIR}/assets/templates/${form})
  list(TRANSFORM formTemplateParts PREPEND ${sourceFolder}/ OUTPUT_VARIABLE sources)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${formsDir}
    COMMAND formbridge-packdocx ${output} ${sourceFolder} ${formTemplateParts}
    DEPENDS formbridge-packdocx ${sources}
    COMMENT "Packing the ${form} form template"
    VERBATIM)
  list(APPEND formTemplates ${output})
endforeach()

configure_file(assets/forms.qrc.in ${formsDir}/forms.qrc @ONLY)
add_custom_command(OUTPUT ${formsDir}/qrc_forms.cpp
  COMMAND Qt5::rcc --name forms --output ${formsDir}/qrc_forms.cpp ${formsDir}/forms.qrc
  DEPENDS ${formsDir}/forms.qrc ${formTemplates} ${CMAKE_CURRENT_SOURCE_DIR}/assets/font-rules.json
  VERBATIM)

# The resources register themselves from a static initialiser, which a linker drops when it
# takes the object from a static archive that nothing references. Linked as object files into
# everything that links the core library, they are always there.
add_library(formbridge-assets OBJECT ${formsDir}/qrc_forms.cpp)
set_target_properties(formbridge-assets PROPERTIES AUTOMOC OFF)
target_link_libraries(formbridge-assets PRIVATE Qt5::Core)
target_link_libraries(formbridge-core INTERFACE $<TARGET_OBJECTS:formbridge-assets>)
# Make orders the objects before a consumer's link only within one folder; through the core
# library, consumers in other folders (fuzz/) find them built too.
add_dependencies(formbridge-core formbridge-assets)
