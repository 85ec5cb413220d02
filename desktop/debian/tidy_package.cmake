# Run by CPack on the staged files before it makes the Debian package: what
# Debian asks of an installed package beyond what `cmake --install` lays out.
# The programs and their format modules lose their symbols and the sections nobody needs at run time
# (as dh_strip does); the manual pages and the changelog are compressed with
# gzip -9n (as dh_compress does: no name or time stamp, so the bytes are
# reproducible).
set(_root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
if(EXISTS ${_root}/usr)
  set(_usr ${_root}/usr)
else()
  set(_usr ${_root}${CPACK_PACKAGING_INSTALL_PREFIX})
endif()
if(NOT EXISTS ${_usr}/bin)
  message(FATAL_ERROR "no staged programs under ${_usr}")
endif()

file(GLOB _programs ${_usr}/bin/* ${_usr}/lib/velmoran/modules/*.so)
foreach(_program ${_programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded ${_program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB _pages ${_usr}/share/man/man*/*.[0-9])
foreach(_file ${_pages} ${_usr}/share/doc/velmoran/changelog)
  execute_process(COMMAND gzip -9nf ${_file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
