# The headers users include as <sorvel/...>. Each header of a folder is copied under
# build/include/sorvel/FOLDER/ with its includes of the tree's folders written "sorvel/FOLDER/...",
# so a user's include path holds sorvel/ and no folder of ours with a generic name. The C++
# interface's headers (api/) sit at the top: <sorvel/table.h>.
include(GNUInstallDirs)
set(SORVEL_HEADER_ROOT ${PROJECT_BINARY_DIR}/include)
set(SORVEL_STAGE_HEADER ${CMAKE_CURRENT_LIST_DIR}/stage_header.cmake)

function(sorvel_public_headers target)
  set(staged)
  foreach(folder ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    set(destination sorvel/${folder})
    if(folder STREQUAL "api")
      set(destination sorvel)
    endif()
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      set(copy ${SORVEL_HEADER_ROOT}/${destination}/${name})
      add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -DIN=${header} -DOUT=${copy} -P ${SORVEL_STAGE_HEADER}
        DEPENDS ${header} ${SORVEL_STAGE_HEADER} VERBATIM)
      list(APPEND staged ${copy})
    endforeach()
  endforeach()
  add_custom_target(${target}_headers DEPENDS ${staged})
  add_dependencies(${target} ${target}_headers)
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${SORVEL_HEADER_ROOT}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()
