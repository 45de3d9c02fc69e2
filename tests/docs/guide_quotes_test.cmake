# The guide shows each example whole, as the tests compile and run it.
# cmake -DGUIDE=... -DEXAMPLES=... -P guide_quotes_test.cmake
file(READ ${GUIDE} guide)
foreach(example cpp/movies.cpp cpp/CMakeLists.txt python/movies.py tool/movies.sh tool/movies.expected)
  file(READ ${EXAMPLES}/${example} text)
  string(FIND "${guide}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${GUIDE} does not show ${example} as it stands")
  endif()
endforeach()
