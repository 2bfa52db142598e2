# One folder = one static library `risk_<folder>` made of the folder's *.cpp / *.c files.
# A folder sees its own headers and those of the folders it declares, nothing else: each library
# exports an include directory holding only a link to its own folder.
#   DEPS          folders (risk_ targets) and libraries its sources use
#   PUBLIC_DEPS   those its headers include, so that its users see them too
#   TEST_DEPS     further libraries of its tests
# Tests: <folder>/tests/*.cpp become one GoogleTest binary `<folder>_tests`, registered with CTest.
set(RISK_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)

# The include directory of a folder: ${CMAKE_BINARY_DIR}/include/<name>/<name> -> the folder.
function(risk_folder_include_directory name out)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  if(NOT EXISTS ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Writes the declared folder dependencies to folder-deps.txt, for the architecture test.
function(risk_record_folder_deps name)
  set(folders "")
  foreach(dep ${ARGN})
    if(dep MATCHES "^risk_(.+)$" AND NOT dep STREQUAL "risk_settings" AND NOT dep STREQUAL "risk_jni_headers")
      list(APPEND folders ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(JOIN folders " " line)
  set_property(GLOBAL APPEND PROPERTY RISK_FOLDER_DEPS "${name}: ${line}")
endfunction()

function(risk_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_DEPS;SOURCES;TEST_DEPS;BENCH_DEPS;FUZZ_DEPS" ${ARGN})
  file(GLOB module_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND module_sources ${ARG_SOURCES})
  risk_folder_include_directory(${name} include_root)
  if(NOT module_sources)
    add_library(risk_${name} INTERFACE)
    target_include_directories(risk_${name} INTERFACE ${include_root})
    target_link_libraries(risk_${name} INTERFACE risk_settings ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
  else()
    add_library(risk_${name} STATIC ${module_sources})
    target_include_directories(risk_${name} PUBLIC ${include_root})
    target_compile_options(risk_${name} PRIVATE ${RISK_WARNINGS})
    target_link_libraries(risk_${name} PUBLIC risk_settings ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  endif()
  risk_record_folder_deps(${name} ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
  risk_module_tests(${name} ${ARG_DEPS} ${ARG_TEST_DEPS})
  risk_module_extras(${name} BENCH_DEPS ${ARG_DEPS} ${ARG_BENCH_DEPS} FUZZ_DEPS ${ARG_DEPS} ${ARG_FUZZ_DEPS})
endfunction()

# Test binary of a module; extra libraries after the name. Tests see what their folder sees.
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
  target_link_libraries(${name}_tests PRIVATE risk_${name} ${ARGN} risk_testing GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    RISK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  include(GoogleTest)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()

# Benchmarks: <folder>/bench/*.cpp become `<folder>_bench` (Google Benchmark) when
# RISK_BUILD_BENCHMARKS is on. Fuzzers: each <folder>/fuzz/fuzz_<name>.cpp becomes the libFuzzer
# binary `fuzz_<name>` when RISK_BUILD_FUZZERS is on (configure with clang).
function(risk_module_extras name)
  cmake_parse_arguments(ARG "" "" "BENCH_DEPS;FUZZ_DEPS" ${ARGN})
  if(RISK_BUILD_BENCHMARKS)
    file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    if(bench_sources)
      find_package(benchmark REQUIRED)
      add_executable(${name}_bench ${bench_sources})
      target_link_libraries(${name}_bench PRIVATE risk_${name} ${ARG_BENCH_DEPS} benchmark::benchmark)
    endif()
  endif()
  if(RISK_BUILD_FUZZERS)
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
    foreach(source ${fuzz_sources})
      get_filename_component(fuzz_name ${source} NAME_WE)
      add_executable(${fuzz_name} ${source})
      target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_libraries(${fuzz_name} PRIVATE risk_${name} ${ARG_FUZZ_DEPS})
      set_property(GLOBAL APPEND PROPERTY RISK_FUZZERS ${fuzz_name})
    endforeach()
  endif()
endfunction()
