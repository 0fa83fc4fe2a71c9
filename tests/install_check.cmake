# Installs the build into a scratch prefix and checks that the program, its
# icon and its desktop entry land where a desktop's application menu finds them.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/rorIroz share/icons/hicolor/64x64/apps/rorIroz.png share/applications/rorIroz.desktop)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/rorIroz.desktop" exec REGEX "^Exec=")
if(NOT exec MATCHES "^Exec=\".*/bin/rorIroz\"$")
  message(FATAL_ERROR "desktop entry runs something else: ${exec}")
endif()
file(STRINGS "${PREFIX}/share/applications/rorIroz.desktop" icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=rorIroz")
  message(FATAL_ERROR "desktop entry names another icon: ${icon}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
