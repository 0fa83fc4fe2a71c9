# The program's version resource: a VS_VERSIONINFO structure made at build
# time from resources/version.txt and the four-part PROJECT_VERSION, placed in
# the ELF section ".roriroz_version" of every executable of the project, where
# the version reader (platform/version_resource.h) finds it.
#
# resources/ calls roriroz_add_version_resource(<description>) once; that makes
# the object library rorIroz_version_resource. At the end of configuring, every
# executable target of the project gets its object, so new programs, tests,
# benchmarks and fuzzers carry the resource with no step of their own. A target
# that must not carry it sets the property RORIROZ_NO_VERSION_RESOURCE.
# roriroz_embed_version_resource(<target>) does the same for one target at once;
# it does nothing the second time.

set(RORIROZ_VERSION_SECTION ".roriroz_version")

# roriroz_add_version_resource(<description file>)
function(roriroz_add_version_resource description)
  get_filename_component(description "${description}" ABSOLUTE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/version_resource.cpp)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/version_resource.bin)
  add_custom_command(
    OUTPUT ${source} ${blob}
    COMMAND roriroz_versionres
            --description ${description}
            --version ${PROJECT_VERSION}
            --section ${RORIROZ_VERSION_SECTION}
            --source ${source}
            --blob ${blob}
    DEPENDS roriroz_versionres ${description}
    COMMENT "Writing the version resource ${PROJECT_VERSION} from ${description}"
    VERBATIM)
  add_library(rorIroz_version_resource OBJECT ${source})
  set_target_properties(rorIroz_version_resource PROPERTIES AUTOMOC OFF)
endfunction()

# roriroz_embed_version_resource(<target>)
function(roriroz_embed_version_resource target)
  if(NOT TARGET rorIroz_version_resource)
    message(FATAL_ERROR "roriroz_embed_version_resource(${target}): no version resource; "
                        "resources/ must call roriroz_add_version_resource first")
  endif()
  get_target_property(done ${target} RORIROZ_VERSION_RESOURCE)
  if(done)
    return()
  endif()
  # The object file itself joins the link (a static library member nobody
  # references would be left out by the linker).
  set_property(TARGET ${target} APPEND PROPERTY SOURCES $<TARGET_OBJECTS:rorIroz_version_resource>)
  set_property(TARGET ${target} PROPERTY RORIROZ_VERSION_RESOURCE ON)
endfunction()

function(_roriroz_embed_version_resource_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(skip ${target} RORIROZ_NO_VERSION_RESOURCE)
    if(type STREQUAL "EXECUTABLE" AND NOT imported AND NOT skip)
      roriroz_embed_version_resource(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _roriroz_embed_version_resource_in(${subdir})
  endforeach()
endfunction()

function(_roriroz_embed_version_resource_everywhere)
  if(TARGET rorIroz_version_resource)
    _roriroz_embed_version_resource_in(${PROJECT_SOURCE_DIR})
  endif()
endfunction()

cmake_language(DEFER CALL _roriroz_embed_version_resource_everywhere)
