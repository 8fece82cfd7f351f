# Installs the build in BUILD_DIR into the empty prefix PREFIX and checks that the program, its desktop
# entry, icon and metainfo land where a Linux desktop looks for them, and that the entry names them; and that
# the udev rule for the foot pedals lands where udev reads it, giving uaccess to hidraw nodes only.
#   cmake -D BUILD_DIR=<build> -D PREFIX=<dir> -D APP_ID=<id> -P CheckInstall.cmake
foreach(variable BUILD_DIR PREFIX APP_ID)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

# Start from nothing, so that a file left by an earlier run cannot stand in for a missing one.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed: ${result}")
endif()

set(program ${PREFIX}/bin/hearback)
set(entry ${PREFIX}/share/applications/${APP_ID}.desktop)
set(icon ${PREFIX}/share/icons/hicolor/scalable/apps/${APP_ID}.svg)
set(metainfo ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml)
set(udev_rule ${PREFIX}/lib/udev/rules.d/70-hearback-pedals.rules)
set(worker ${PREFIX}/share/hearback/recognizer/worker.py)
set(setup ${PREFIX}/share/hearback/scripts/setup-recognizer)
foreach(path ${program} ${entry} ${icon} ${metainfo} ${worker} ${setup} ${udev_rule} ${PREFIX}/share/hearback/recognizer/requirements.txt)
  if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The menu starts the program through PATH, handing it the file opened with it, and finds the icon by the
# file's name in the theme; its action "Entwurf erkennen" starts it with --erkennen.
file(STRINGS ${entry} exec REGEX "^Exec=")
file(STRINGS ${entry} icon_key REGEX "^Icon=")
list(GET exec 0 main_exec)
if(NOT main_exec STREQUAL "Exec=hearback %f")
  message(FATAL_ERROR "${entry}: expected 'Exec=hearback %f', found '${main_exec}'")
endif()
list(FIND exec "Exec=hearback --erkennen %f" action_exec)
if(action_exec LESS 0)
  message(FATAL_ERROR "${entry}: no action with 'Exec=hearback --erkennen %f' among '${exec}'")
endif()
if(NOT icon_key STREQUAL "Icon=${APP_ID}")
  message(FATAL_ERROR "${entry}: expected 'Icon=${APP_ID}', found '${icon_key}'")
endif()

file(STRINGS ${udev_rule} rules REGEX "^[^#]")
if(NOT rules)
  message(FATAL_ERROR "${udev_rule}: no rules")
endif()
foreach(rule ${rules})
  if(NOT rule MATCHES "^SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"[0-9a-f]+\", ATTRS{idProduct}==\"[0-9a-f]+\", TAG\\+=\"uaccess\"$")
    message(FATAL_ERROR "${udev_rule}: a rule that does more than uaccess for one hidraw device: ${rule}")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and found: ${program}, ${entry}, ${icon}, ${metainfo}, ${udev_rule}, ${worker}")
