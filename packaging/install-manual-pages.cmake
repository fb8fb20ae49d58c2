# Run by `cmake --install`: writes each manual page with the documentation's place under this
# install's prefix in place of the source tree that the build tree's program names, compresses it
# as Debian's tools do and installs it. Set before it: wdg_manual_pages (the pages help2man made
# in the build tree), wdg_built_doc_dir (the source tree), wdg_doc_dir and wdg_man_dir (as
# GNUInstallDirs gives them) and wdg_staging (a folder of the build tree).
if(IS_ABSOLUTE "${wdg_doc_dir}")
  set(doc_dir "${wdg_doc_dir}")
else()
  set(doc_dir "${CMAKE_INSTALL_PREFIX}/${wdg_doc_dir}")
endif()
# help2man writes each '-' of the text as '\-'.
string(REPLACE "-" "\\-" built "${wdg_built_doc_dir}")
string(REPLACE "-" "\\-" installed "${doc_dir}")
file(MAKE_DIRECTORY "${wdg_staging}")
foreach(page IN LISTS wdg_manual_pages)
  get_filename_component(name "${page}" NAME)
  file(READ "${page}" text)
  string(FIND "${text}" "${built}/README.md" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${page} does not name ${built}/README.md")
  endif()
  string(REPLACE "${built}" "${installed}" text "${text}")
  file(WRITE "${wdg_staging}/${name}" "${text}")
  execute_process(COMMAND gzip -9 --no-name --force "${wdg_staging}/${name}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL "${wdg_staging}/${name}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${wdg_man_dir}")
endforeach()
