# zorvik_windows_resources(TARGET DESCRIPTION): the icon, the version resource (company
# "Company", product "Zorvik", the project's version) and the manifest (per-monitor DPI
# awareness, common controls 6, the supported Windows versions) of one Windows program.
function(zorvik_windows_resources target description)
  set(ZORVIK_ICON_FILE ${PROJECT_SOURCE_DIR}/assets/common/icon.ico)
  set(ZORVIK_MANIFEST_FILE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zorvik.manifest)
  set(ZORVIK_FILE_DESCRIPTION "${description}")
  set(ZORVIK_PROGRAM ${target})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zorvik.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${ZORVIK_ICON_FILE} ${ZORVIK_MANIFEST_FILE})
endfunction()
