# From an empty folder, as a user would: build and install the core of the tree SOURCE into a
# prefix, then build the C++ example against it twice, through find_package(Sorvel) and through
# pkg-config, and run both in an empty folder. WORK keeps the builds between runs.
# cmake -DSOURCE=... -DWORK=... -DEXAMPLE=... -P find_package_test.cmake
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${prefix} ${WORK}/consumer ${WORK}/run)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The core alone: the options a subproject gets by default.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/sorvel -G Ninja -DCMAKE_BUILD_TYPE=Debug
    -DSORVEL_TESTS=OFF -DSORVEL_TOOLS=OFF -DSORVEL_COMPONENTS=OFF -DSORVEL_PYTHON=OFF
    -DSORVEL_INSTALL=ON)
run(${CMAKE_COMMAND} --build ${WORK}/sorvel)
run(${CMAKE_COMMAND} --install ${WORK}/sorvel --prefix ${prefix})

foreach(path include/sorvel/table.h include/sorvel/engine/dbf4.h lib/pkgconfig/sorvel.pc
             lib/cmake/Sorvel/SorvelConfig.cmake)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# Only sorvel/ on a user's include path: no folder of ours with a generic name beside it.
file(GLOB top RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT top STREQUAL "sorvel")
  message(FATAL_ERROR "include/ holds ${top}, not only sorvel")
endif()

run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/consumer -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/consumer)
file(MAKE_DIRECTORY ${WORK}/run/cmake ${WORK}/run/pkg-config)
execute_process(COMMAND ${WORK}/consumer/movies WORKING_DIRECTORY ${WORK}/run/cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE cmake_output ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example failed (${status}):\n${cmake_output}\n${err}")
endif()

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs sorvel)
separate_arguments(flags UNIX_COMMAND "${output}")
run(c++ -o ${WORK}/run/movies_pc ${EXAMPLE}/movies.cpp ${flags})
execute_process(COMMAND ${WORK}/run/movies_pc WORKING_DIRECTORY ${WORK}/run/pkg-config
                RESULT_VARIABLE status OUTPUT_VARIABLE pc_output)

set(expected "1 Amadeus 1984 12.50\n2 Müller's Büro 1986 0\nfound 2\n")
if(NOT cmake_output STREQUAL expected OR NOT pc_output STREQUAL expected)
  message(FATAL_ERROR "expected:\n${expected}\nfind_package build printed:\n${cmake_output}\n"
                      "pkg-config build printed:\n${pc_output}")
endif()
message(STATUS "installed, found and ran: ${cmake_output}")
