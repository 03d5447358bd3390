# Run by CPack after the install into its folder, before the package is
# made: the programs lose the .comment section (the compiler's version
# string), as Debian's own packages do (dh_strip); CPack strips the rest.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/lib/korvelt/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_KORVELT_OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
