# What `cmake --install` puts under the prefix: the libraries, their headers under include/sorvel/,
# the CMake package Sorvel (Sorvel::core, Sorvel::components), the pkg-config file sorvel.pc for the
# core, the sorvel tool with its man page, and the Python module. Install components: core,
# components, tool, python.
include(CMakePackageConfigHelpers)
set(SORVEL_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Sorvel)

install(TARGETS sorvel_core EXPORT SorvelCoreTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT core)
install(FILES ${SORVEL_HEADER_ROOT}/sorvel/table.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sorvel COMPONENT core)
foreach(folder engine dates expr memo index)
  install(DIRECTORY ${SORVEL_HEADER_ROOT}/sorvel/${folder}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sorvel COMPONENT core)
endforeach()
install(EXPORT SorvelCoreTargets NAMESPACE Sorvel:: DESTINATION ${SORVEL_CONFIG_DIR}
  COMPONENT core)

if(TARGET sorvel_components)
  install(TARGETS sorvel_platform_data sorvel_ui sorvel_components EXPORT SorvelComponentsTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT components)
  foreach(folder platform components)
    install(DIRECTORY ${SORVEL_HEADER_ROOT}/sorvel/${folder}
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sorvel COMPONENT components)
  endforeach()
  install(EXPORT SorvelComponentsTargets NAMESPACE Sorvel:: DESTINATION ${SORVEL_CONFIG_DIR}
    COMPONENT components)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SorvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/SorvelConfig.cmake INSTALL_DESTINATION ${SORVEL_CONFIG_DIR})
# 0.x: a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SorvelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/SorvelConfig.cmake ${PROJECT_BINARY_DIR}/SorvelConfigVersion.cmake
  DESTINATION ${SORVEL_CONFIG_DIR} COMPONENT core)

# The pkg-config file finds the prefix from where it lies, so the tree can be installed anywhere.
file(RELATIVE_PATH SORVEL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sorvel.pc.in ${PROJECT_BINARY_DIR}/sorvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sorvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT core)

if(TARGET sorvel_python)
  # Debian's place for modules of the distribution's interpreter, below the prefix.
  set(SORVEL_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
      "where the Python module is installed, below the prefix")
  install(TARGETS sorvel_python LIBRARY DESTINATION ${SORVEL_PYTHON_INSTALL_DIR} COMPONENT python)
endif()

if(TARGET sorvel)
  install(TARGETS sorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  # The man page is made from the tool's own --help, so it cannot fall behind it.
  find_program(HELP2MAN help2man)
  if(HELP2MAN)
    set(man_page ${PROJECT_BINARY_DIR}/sorvel.1)
    add_custom_command(OUTPUT ${man_page}
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
              --name=reads\ and\ writes\ dBase\ tables
              --include=${PROJECT_SOURCE_DIR}/tools/sorvel.h2m --output=${man_page} $<TARGET_FILE:sorvel>
      DEPENDS sorvel ${PROJECT_SOURCE_DIR}/tools/sorvel.h2m VERBATIM)
    add_custom_target(sorvel_man ALL DEPENDS ${man_page})
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  else()
    message(STATUS "help2man not found: the sorvel man page is not made (install help2man)")
  endif()
endif()
