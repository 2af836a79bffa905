# vexo_gzip(IN OUT): OUT is IN compressed as Debian wants documentation and
# manual pages: gzip -9n, without the file's name and time, so its bytes
# follow from the text alone. Made when CMake runs and again whenever IN
# changes.
find_program(VEXO_GZIP gzip REQUIRED)
mark_as_advanced(VEXO_GZIP)

function(vexo_gzip in out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${in}")
  execute_process(COMMAND "${VEXO_GZIP}" -9nc "${in}" OUTPUT_FILE "${out}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${in}")
  endif()
endfunction()
