# Installs the build into a fresh temporary prefix and checks the layout.
# Arguments: BUILD_DIR, PRIVATE_DIR (the program's folder under the prefix).
string(RANDOM LENGTH 8 suffix)
set(prefix "${BUILD_DIR}/installed-layout-${suffix}")
file(REMOVE_RECURSE "${prefix}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(failures "")
foreach(file "${PRIVATE_DIR}/imagesaver" "${PRIVATE_DIR}/mpegdll.so" "bin/imagesaver" "bin/imagesaver-catalogue"
             "share/xscreensaver/config/imagesaver.xml" "share/applications/imagesaver.desktop"
             "lib/systemd/user/imagesaver-idle.service"
             "share/man/man1/imagesaver.1" "share/doc/imagesaver/user-guide.md")
  if(NOT EXISTS "${prefix}/${file}")
    string(APPEND failures "missing: ${file}\n")
  endif()
endforeach()

# bin/imagesaver is a relative link into the private folder, so the module
# the program loads is the one installed beside it, wherever the prefix is.
if(NOT IS_SYMLINK "${prefix}/bin/imagesaver")
  string(APPEND failures "bin/imagesaver is not a link\n")
else()
  file(READ_SYMLINK "${prefix}/bin/imagesaver" target)
  if(IS_ABSOLUTE "${target}")
    string(APPEND failures "bin/imagesaver points to the absolute path ${target}\n")
  endif()
  file(REAL_PATH "${prefix}/bin/imagesaver" real)
  file(REAL_PATH "${prefix}/${PRIVATE_DIR}/imagesaver" expected)
  if(NOT real STREQUAL expected)
    string(APPEND failures "bin/imagesaver leads to ${real}, not ${expected}\n")
  endif()
endif()

# The installed program answers without a display.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY "${prefix}/bin/imagesaver" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT version MATCHES "^imagesaver \\(Image Saver\\) [0-9]")
  string(APPEND failures "installed imagesaver --version: status ${result}, output '${version}${errors}'\n")
endif()

file(REMOVE_RECURSE "${prefix}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
