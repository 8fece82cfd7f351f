# Installs the build in BUILD_DIR into the empty prefix PREFIX and asks GIO, in a session whose own data
# is that prefix, which applications open a recording: the file manager's "Öffnen mit" offers these.
# Skipped (the output says SKIPPED) where gio or update-desktop-database is missing.
#   cmake -D BUILD_DIR=<build> -D PREFIX=<dir> -D APP_ID=<id> -P CheckMimeAssociation.cmake
foreach(variable BUILD_DIR PREFIX APP_ID)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
find_program(GIO gio)
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(NOT GIO OR NOT UPDATE_DESKTOP_DATABASE)
  message(STATUS "SKIPPED: gio (libglib2.0-bin) or update-desktop-database (desktop-file-utils) is missing")
  return()
endif()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed: ${result}")
endif()
# What the package's installation does for the system's folder.
execute_process(COMMAND ${UPDATE_DESKTOP_DATABASE} ${PREFIX}/share/applications RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "update-desktop-database failed: ${result}")
endif()

# A test user: the installed prefix is their own data and holds the program in their PATH (GIO leaves
# out entries whose program it cannot find), their settings are empty, the MIME database is the system's.
file(MAKE_DIRECTORY ${PREFIX}/config)
set(session
  "PATH=${PREFIX}/bin:$ENV{PATH}"
  XDG_DATA_HOME=${PREFIX}/share
  XDG_DATA_DIRS=/usr/local/share:/usr/share
  XDG_CONFIG_HOME=${PREFIX}/config
  XDG_CONFIG_DIRS=${PREFIX}/config
  XDG_CURRENT_DESKTOP=)
foreach(type audio/mpeg audio/x-wav audio/x-ms-wma video/x-msvideo video/mp4)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${session} ${GIO} mime ${type}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(FIND "${output}" "Registered applications:" registered)
  string(FIND "${output}" "${APP_ID}.desktop" listed REVERSE)
  if(NOT result EQUAL 0 OR registered EQUAL -1 OR listed LESS registered)
    message(FATAL_ERROR "gio mime ${type} does not list ${APP_ID}.desktop:\n${output}${errors}")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
message(STATUS "gio lists ${APP_ID}.desktop for recordings")
