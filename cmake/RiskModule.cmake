# One folder = one static library `risk_<folder>` made of the folder's *.cpp / *.c files.
# Tests: <folder>/tests/*.cpp become one GoogleTest binary `<folder>_tests`, registered with CTest.
set(RISK_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)

function(risk_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;TEST_DEPS" ${ARGN})
  file(GLOB module_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND module_sources ${ARG_SOURCES})
  if(NOT module_sources)
    # Headers only, for now.
    add_library(risk_${name} INTERFACE)
    target_include_directories(risk_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(risk_${name} INTERFACE risk_settings ${ARG_DEPS})
  else()
    add_library(risk_${name} STATIC ${module_sources})
    target_include_directories(risk_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(risk_${name} PRIVATE ${RISK_WARNINGS})
    target_link_libraries(risk_${name} PUBLIC risk_settings ${ARG_DEPS})
  endif()
  risk_module_tests(${name} ${ARG_TEST_DEPS})
endfunction()

# Test binary of a module; extra libraries after the name.
function(risk_module_tests name)
  if(NOT RISK_BUILD_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name}_tests ${test_sources})
  target_compile_options(${name}_tests PRIVATE ${RISK_WARNINGS})
  target_link_libraries(${name}_tests PRIVATE risk_${name} ${ARGN} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    RISK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  include(GoogleTest)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()
