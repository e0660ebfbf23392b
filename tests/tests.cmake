# Each test is one QtTest program; GUI-less ones need no display, the rest run offscreen.
function(formbridge_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE formbridge-core Qt5::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

formbridge_add_test(tst_files tests/base/tst_files.cpp)
formbridge_add_test(tst_base64 tests/model/tst_base64.cpp)
formbridge_add_test(tst_catalogue tests/model/tst_catalogue.cpp)
formbridge_add_test(tst_dates tests/model/tst_dates.cpp)
formbridge_add_test(tst_normalise tests/model/tst_normalise.cpp)
formbridge_add_test(tst_lrmx tests/model/tst_lrmx.cpp)
formbridge_add_test(tst_xmlguard tests/package/tst_xmlguard.cpp)
formbridge_add_test(tst_domwriter tests/package/tst_domwriter.cpp)
formbridge_add_test(tst_ooxml tests/package/tst_ooxml.cpp)
formbridge_add_test(tst_zipreader tests/package/tst_zipreader.cpp)
formbridge_add_test(tst_zipwriter tests/package/tst_zipwriter.cpp)
# Replays the package fuzz target's seed corpus with the outcomes listed beside it.
formbridge_add_test(tst_zipcorpus tests/package/tst_zipcorpus.cpp)
target_compile_definitions(tst_zipcorpus PRIVATE
  ZIP_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/zipreader")
# The ZIP tests build their archives with zlib.
target_link_libraries(tst_zipreader PRIVATE ZLIB::ZLIB)
target_link_libraries(tst_zipwriter PRIVATE ZLIB::ZLIB)
formbridge_add_test(tst_batchtypes tests/jobs/tst_batchtypes.cpp)
formbridge_add_test(tst_converterprocess tests/convert/tst_converterprocess.cpp)
# A program that runs one converter and can be killed while it waits.
add_executable(converterrunner tests/convert/converterrunner.cpp)
target_link_libraries(converterrunner PRIVATE formbridge-core)
add_dependencies(tst_converterprocess converterrunner)
target_compile_definitions(tst_converterprocess PRIVATE CONVERTER_RUNNER="$<TARGET_FILE:converterrunner>")
formbridge_add_test(tst_docconverter tests/convert/tst_docconverter.cpp)
formbridge_add_test(tst_docbatch tests/convert/tst_docbatch.cpp)
formbridge_add_test(tst_libreofficeconversion tests/convert/tst_libreofficeconversion.cpp)
formbridge_add_test(tst_folderscan tests/jobs/tst_folderscan.cpp)
formbridge_add_test(tst_readjob tests/jobs/tst_readjob.cpp)
add_dependencies(tst_readjob corvela-doc-converter)
formbridge_add_test(tst_exportjob tests/jobs/tst_exportjob.cpp)
formbridge_add_test(tst_report tests/jobs/tst_report.cpp)
formbridge_add_test(tst_batchflow tests/jobs/tst_batchflow.cpp)
formbridge_add_test(tst_libreofficedownload tests/convert/tst_libreofficedownload.cpp)
formbridge_add_test(tst_event_log tests/app/tst_event_log.cpp)
target_link_libraries(tst_event_log PRIVATE formbridge-ui)
formbridge_add_test(tst_excellist tests/excel/tst_excellist.cpp)
formbridge_add_test(tst_utf8xmlwriter tests/excel/tst_utf8xmlwriter.cpp)
# Opens workbooks in LibreOffice Calc and openpyxl; skips what is not installed.
formbridge_add_test(tst_excelclients tests/excel/tst_excelclients.cpp)
formbridge_add_test(tst_fielddialog tests/excel/tst_fielddialog.cpp)
target_link_libraries(tst_fielddialog PRIVATE formbridge-ui)
formbridge_add_test(tst_formhtml tests/preview/tst_formhtml.cpp)
# Builds PNG headers by hand.
target_link_libraries(tst_formhtml PRIVATE ZLIB::ZLIB)
formbridge_add_test(tst_approvalpreview tests/preview/tst_approvalpreview.cpp)
target_link_libraries(tst_approvalpreview PRIVATE formbridge-ui)
formbridge_add_test(tst_previewdialog tests/preview/tst_previewdialog.cpp)
target_link_libraries(tst_previewdialog PRIVATE formbridge-ui)

# Word forms for inspect come from the form builder.
formbridge_add_test(tst_cli tests/cli/tst_cli.cpp tests/word/formbuilder.cpp)
target_compile_definitions(tst_cli PRIVATE FORMBRIDGE_CLI="$<TARGET_FILE:formbridge-cli>")
add_dependencies(tst_cli formbridge-cli)
formbridge_add_test(tst_convert tests/cli/tst_convert.cpp)
target_compile_definitions(tst_convert PRIVATE FORMBRIDGE_CLI="$<TARGET_FILE:formbridge-cli>")
add_dependencies(tst_convert formbridge-cli corvela-doc-converter)

# Word forms are built in code by the form builder, as offices draw them.
formbridge_add_test(tst_formlabels tests/word/tst_formlabels.cpp tests/word/formbuilder.cpp)
formbridge_add_test(tst_wordreader tests/word/tst_wordreader.cpp tests/word/formbuilder.cpp)
formbridge_add_test(tst_layoutrules tests/word/tst_layoutrules.cpp)
formbridge_add_test(tst_pngencoder tests/word/tst_pngencoder.cpp)
formbridge_add_test(tst_wordgenerator tests/word/tst_wordgenerator.cpp tests/word/formbuilder.cpp)
# The generator tests build PNG files by hand.
target_link_libraries(tst_wordgenerator PRIVATE ZLIB::ZLIB)
# Converts our own form sources with LibreOffice Writer; skips when soffice is missing.
formbridge_add_test(tst_officeforms tests/word/tst_officeforms.cpp tests/word/formbuilder.cpp)

# The WPS helper runs against a double of the WPS automation library and a stand-in "wps", built
# into one folder from which the test copies them into temporary office folders; the variants
# each lack one entry point of the library. The double describes the library's binary interface
# on its own and includes nothing of the helper. Like the real library it needs a library of the
# office folder (the stand-in of WPS's Qt) and has no search path to it: it loads only when the
# helper puts that folder on the loader's path.
set(wps_double_dir ${CMAKE_BINARY_DIR}/wps-double)
add_executable(wps-double-process tests/wps-helper/double/wpsprocess.cpp)
# Needs nothing but the C library, so that stand-ins of the office folder's own runtime
# libraries cannot break it.
target_link_options(wps-double-process PRIVATE -Wl,--as-needed)
set_target_properties(wps-double-process PROPERTIES
  OUTPUT_NAME wps RUNTIME_OUTPUT_DIRECTORY ${wps_double_dir} AUTOMOC OFF)
add_library(wps-double-ksoqt SHARED tests/wps-helper/double/ksoqt.cpp)
set_target_properties(wps-double-ksoqt PROPERTIES OUTPUT_NAME Qt5CoreKso SOVERSION 5
  LIBRARY_OUTPUT_DIRECTORY ${wps_double_dir} AUTOMOC OFF)
set(wps_double_libraries rpcwpsapi-double)
add_library(rpcwpsapi-double SHARED tests/wps-helper/double/rpcdouble.cpp)
set_target_properties(rpcwpsapi-double PROPERTIES OUTPUT_NAME rpcwpsapi)
foreach(symbol createWpsRpcInstance _XSysAllocStringLen _XSysFreeString)
  add_library(rpcwpsapi-double-without${symbol} SHARED tests/wps-helper/double/rpcdouble.cpp)
  set_target_properties(rpcwpsapi-double-without${symbol} PROPERTIES
    OUTPUT_NAME rpcwpsapi-without${symbol})
  target_compile_definitions(rpcwpsapi-double-without${symbol} PRIVATE WPS_DOUBLE_WITHOUT_${symbol})
  list(APPEND wps_double_libraries rpcwpsapi-double-without${symbol})
endforeach()
foreach(library ${wps_double_libraries})
  set_target_properties(${library} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${wps_double_dir}
    AUTOMOC OFF SKIP_BUILD_RPATH ON)
  target_link_libraries(${library} PRIVATE wps-double-ksoqt ${CMAKE_DL_LIBS})
endforeach()
formbridge_add_test(tst_wpshelper tests/wps-helper/tst_wpshelper.cpp)
target_compile_definitions(tst_wpshelper PRIVATE
  WPS_HELPER="$<TARGET_FILE:corvela-doc-converter>" WPS_DOUBLE_DIR="${wps_double_dir}")
add_dependencies(tst_wpshelper corvela-doc-converter wps-double-process wps-double-ksoqt
  ${wps_double_libraries})

# The built-in templates and layout rules. The test packs the template sources again and
# compares with the resources; the rules must be what their script writes from the templates.
formbridge_add_test(tst_templates tests/assets/tst_templates.cpp)
list(JOIN formTemplateParts "|" formTemplatePartList)
target_compile_definitions(tst_templates PRIVATE
  FORMBRIDGE_PACKDOCX="$<TARGET_FILE:formbridge-packdocx>"
  FORM_TEMPLATE_SOURCES="${CMAKE_SOURCE_DIR}/assets/templates"
  FORM_TEMPLATE_PARTS="${formTemplatePartList}")
add_dependencies(tst_templates formbridge-packdocx)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME font_rules_current
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/assets/make_font_rules.py --check)
# Generated forms opened, corrected and saved by LibreOffice Writer through its own API;
# skips when soffice or the UNO bridge is missing.
formbridge_add_test(tst_writerroundtrip tests/word/tst_writerroundtrip.cpp tests/word/formbuilder.cpp)

# Every fuzz target's seed corpus (handmade hostile files and kept crashes) replayed through
# the target's own checks in the normal run.
foreach(target xmlguard zipreader lrmx wordreader wordgenerator pngencoder)
  add_executable(fuzz_replay_${target} fuzz/fuzz_${target}.cpp tests/fuzz/replay.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE formbridge-core Qt5::Xml)
  add_test(NAME fuzz_replay_${target}
           COMMAND fuzz_replay_${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(fuzz_replay_${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endforeach()

# The main window, driven offscreen with entries made in code.
formbridge_add_test(tst_mainwindow tests/app/tst_mainwindow.cpp)
target_link_libraries(tst_mainwindow PRIVATE formbridge-ui)
formbridge_add_test(tst_recordpresentation tests/app/tst_recordpresentation.cpp)
target_link_libraries(tst_recordpresentation PRIVATE formbridge-ui)
# The jobs of the window over folders of our own forms; the read's DOC converter probe runs the
# helper program next to the test.
formbridge_add_test(tst_jobflow tests/app/tst_jobflow.cpp tests/app/jobfixtures.h)
target_link_libraries(tst_jobflow PRIVATE formbridge-ui)
add_dependencies(tst_jobflow corvela-doc-converter)
formbridge_add_test(tst_settings tests/app/tst_settings.cpp tests/app/jobfixtures.h)
target_link_libraries(tst_settings PRIVATE formbridge-ui)
formbridge_add_test(tst_startup tests/app/tst_startup.cpp)
target_compile_definitions(tst_startup PRIVATE FORMBRIDGE="$<TARGET_FILE:formbridge>")
add_dependencies(tst_startup formbridge)
# Not a test: takes the screenshots in docs/screens/ (see its first lines).
add_executable(formbridge-screens tests/app/screens.cpp)
target_link_libraries(formbridge-screens PRIVATE formbridge-ui)

# Not a test: the screenshots of the window's jobs in docs/screens/ (see its first lines).
add_executable(formbridge-job-screens tests/app/jobscreens.cpp tests/app/jobfixtures.h)
target_link_libraries(formbridge-job-screens PRIVATE formbridge-ui)
add_dependencies(formbridge-job-screens corvela-doc-converter)

# Screens of the preview dialog for docs/screens; run by hand under Xvfb, not a test.
add_executable(preview-screens tests/preview/previewscreens.cpp)
target_link_libraries(preview-screens PRIVATE formbridge-ui)

# The Debian package, packed by cpack from the finished build and checked unpacked; the console
# program converts a .doc file through the WPS double.
formbridge_add_test(tst_debpackage tests/packaging/tst_debpackage.cpp)
target_compile_definitions(tst_debpackage PRIVATE
  CPACK_COMMAND="${CMAKE_CPACK_COMMAND}" BUILD_DIR="${CMAKE_BINARY_DIR}"
  PROJECT_VERSION="${PROJECT_VERSION}" PACKAGE_MAINTAINER="${FORMBRIDGE_PACKAGE_MAINTAINER}"
  HAS_CLI_MANUAL_PAGE=$<BOOL:${FORMBRIDGE_HELP2MAN}> WPS_DOUBLE_DIR="${wps_double_dir}")
add_dependencies(tst_debpackage formbridge formbridge-cli corvela-doc-converter
  formbridge-package-files wps-double-process wps-double-ksoqt rpcwpsapi-double)
