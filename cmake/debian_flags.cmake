# Debian's hardening flags, as dpkg-buildflags (dpkg-dev) gives them to a
# Debian package's build: the stack protector, checked formats, the
# fortified functions of the C library, and relocations made read-only and
# bound at start. The build type keeps its own choice of optimisation and
# debugging information, and paths in the binaries stay as they are.
# Included by the top CMakeLists.txt; not for the sanitizer and fuzz builds,
# whose run-time checks take the place of these.
option(KORVELT_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(KORVELT_DEBIAN_FLAGS AND NOT KORVELT_SANITIZE AND NOT KORVELT_FUZZ)
  find_program(KORVELT_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT KORVELT_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (dpkg-dev) is missing: scripts/setup.sh installs it, "
                        "or configure with -DKORVELT_DEBIAN_FLAGS=OFF")
  endif()
  foreach(flags CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_${flags}_MAINT_STRIP=-g -O2" ${KORVELT_DPKG_BUILDFLAGS} --get ${flags}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(korvelt_debian_${flags} UNIX_COMMAND "${value}")
  endforeach()
  # _FORTIFY_SOURCE needs an optimised build.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${korvelt_debian_CPPFLAGS}>"
                      "$<$<COMPILE_LANGUAGE:C>:${korvelt_debian_CFLAGS}>"
                      "$<$<COMPILE_LANGUAGE:CXX>:${korvelt_debian_CXXFLAGS}>")
  add_link_options(${korvelt_debian_LDFLAGS})
endif()
