# Package conventions of the project.
#
# A package is one folder with a CMakeLists.txt that calls one of the functions
# below. Library sources are the folder's *.cpp files; its tests are the
# *_test.cpp files beside them. Dependencies between packages are named by
# their folder below src/ (for example "platform/log" or "web/errors").

add_library(vrn_options INTERFACE)
target_include_directories(vrn_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# fmt and spdlog bring compile definitions; every target carries them, so that
# all share one precompiled header.
target_link_libraries(vrn_options INTERFACE fmt::fmt spdlog::spdlog)
target_compile_options(vrn_options INTERFACE -Wall -Wextra -Wpedantic)
if(VRN_WERROR)
  target_compile_options(vrn_options INTERFACE -Werror)
endif()
target_compile_definitions(vrn_options INTERFACE
  SPDLOG_ACTIVE_LEVEL=SPDLOG_LEVEL_TRACE
  SPDLOG_FMT_EXTERNAL)

# Address and undefined-behaviour checks in every object and program: a read
# out of bounds, of freed memory or of an object out of scope, a leak, a
# signed overflow or a bad cast stops the program with a report. The
# library's own assertions check indices and empty containers as well.
option(VRN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VRN_SANITIZE)
  set(VRN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(vrn_options INTERFACE ${VRN_SANITIZE_FLAGS})
  target_link_options(vrn_options INTERFACE ${VRN_SANITIZE_FLAGS})
  target_compile_definitions(vrn_options INTERFACE _GLIBCXX_ASSERTIONS)
  # The checked programs run slower: tests that wait on a server or a
  # browser wait this many times longer (tests/browser/browser_site.h).
  set(VRN_TIME_SCALE 2)
else()
  set(VRN_TIME_SCALE 1)
endif()

# Position-independent programs carry one relocation for every pointer in
# their data; the undefined-behaviour checks alone add millions of them. In
# the packed form they take a few bytes each, which keeps each checked test
# program about a third smaller on disk and quicker to link and load.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VRN_HAS_PACKED_RELOCS)
if(VRN_HAS_PACKED_RELOCS)
  target_link_options(vrn_options INTERFACE "-Wl,-z,pack-relative-relocs")
endif()

# Tests find the checked-out tree (templates, static files, migrations) here.
add_library(vrn_test_options INTERFACE)
target_compile_definitions(vrn_test_options INTERFACE
  VRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VRN_BINARY_DIR="${PROJECT_BINARY_DIR}")

# Precompiled headers: every library takes the common header from one
# target, every test program the test header from another, so each is
# compiled once per build. Translation units whose flags differ from the
# header's fall back to plain parsing by themselves.
option(VRN_PCH "Use precompiled headers" ON)
if(VRN_PCH)
  file(WRITE ${PROJECT_BINARY_DIR}/pch/lib.cpp "")
  file(WRITE ${PROJECT_BINARY_DIR}/pch/test.cpp "")
  add_library(vrn_pch_lib STATIC ${PROJECT_BINARY_DIR}/pch/lib.cpp)
  target_link_libraries(vrn_pch_lib PRIVATE vrn_options fmt::fmt)
  target_precompile_headers(vrn_pch_lib PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_common.h)
  if(VRN_BUILD_TESTS)
    add_library(vrn_pch_test STATIC ${PROJECT_BINARY_DIR}/pch/test.cpp)
    target_link_libraries(vrn_pch_test PRIVATE vrn_options fmt::fmt GTest::gtest GTest::gmock)
    target_precompile_headers(vrn_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_test.h)
  endif()
endif()

function(vrn_use_pch target kind)
  if(VRN_PCH)
    target_precompile_headers(${target} REUSE_FROM vrn_pch_${kind})
  endif()
endfunction()

function(vrn_add_packages dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
       RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${d} ${PROJECT_BINARY_DIR}/${d})
  endforeach()
endfunction()

# The target name of a package: vrn_ and its folder below src/ with "_" for "/".
function(vrn_target_name out path)
  string(REPLACE "/" "_" n "${path}")
  set(${out} "vrn_${n}" PARENT_SCOPE)
endfunction()

function(vrn_dep_targets out)
  set(r "")
  foreach(d IN LISTS ARGN)
    vrn_target_name(t ${d})
    list(APPEND r ${t})
  endforeach()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

function(vrn_current_package out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" rel "${rel}")
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# The cores that one test of a folder keeps busy: a folder whose tests drive
# a real browser sets VRN_TEST_PROCESSORS to 2 before it adds them (the
# server, node and Chromium's processes), so that ctest --parallel N runs
# at most N/2 of them at once.
set(VRN_TEST_PROCESSORS 1)
function(vrn_add_gtest target)
  target_link_libraries(${target} PRIVATE vrn_options vrn_test_options GTest::gtest_main GTest::gmock Threads::Threads)
  vrn_use_pch(${target} test)
  math(EXPR timeout "300 * ${VRN_TIME_SCALE}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES TIMEOUT ${timeout} PROCESSORS ${VRN_TEST_PROCESSORS} ENVIRONMENT VRN_TIME_SCALE=${VRN_TIME_SCALE})
endfunction()

# vrn_package([DEPS pkg...] [LIBS target...] [TEST_DEPS pkg...] [TEST_LIBS target...])
#
# The folder's testing_*.cpp files are test support (fixed records, stand-ins
# for the tests): they build the library <target>_testing, only when the
# tests are built, which the package's tests and the tests of packages that
# name it in TEST_DEPS link. The package's own library never holds them.
function(vrn_package)
  cmake_parse_arguments(P "" "" "DEPS;LIBS;TEST_DEPS;TEST_LIBS" ${ARGN})
  # A package that links GoogleTest is test support, left out with the tests.
  if(NOT VRN_BUILD_TESTS AND P_LIBS MATCHES "GTest::")
    return()
  endif()
  vrn_current_package(pkg)
  vrn_target_name(name ${pkg})
  vrn_dep_targets(deps ${P_DEPS})
  vrn_dep_targets(test_deps ${P_TEST_DEPS})

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(support ${sources})
  list(FILTER sources EXCLUDE REGEX "/testing_[^/]*\\.cpp$")
  list(FILTER support INCLUDE REGEX "/testing_[^/]*\\.cpp$")

  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vrn_options ${deps} ${P_LIBS})
    vrn_use_pch(${name} lib)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vrn_options ${deps} ${P_LIBS})
  endif()

  if(support AND VRN_BUILD_TESTS)
    add_library(${name}_testing STATIC ${support})
    target_link_libraries(${name}_testing PUBLIC ${name} ${test_deps} ${P_TEST_LIBS})
    vrn_use_pch(${name}_testing lib)
  endif()

  if(tests AND VRN_BUILD_TESTS)
    # The test support of this package and of those named in TEST_DEPS, where
    # they have any.
    set(support_libs "")
    foreach(t IN LISTS name test_deps)
      list(APPEND support_libs "$<TARGET_NAME_IF_EXISTS:${t}_testing>")
    endforeach()
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${test_deps} ${support_libs} ${P_TEST_LIBS})
    vrn_add_gtest(${name}_test)
  endif()
endfunction()

# vrn_program(NAME name [DEPS pkg...] [LIBS target...]): an executable from the
# folder's non-test sources; tests beside it link the same sources minus main.cpp.
function(vrn_program)
  cmake_parse_arguments(P "" "NAME" "DEPS;LIBS;TEST_DEPS;TEST_LIBS" ${ARGN})
  vrn_dep_targets(deps ${P_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_executable(${P_NAME} ${sources})
  target_link_libraries(${P_NAME} PRIVATE vrn_options ${deps} ${P_LIBS})
  set_target_properties(${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# vrn_system_tests([DEPS pkg...] [LIBS target...]): tests in tests/<topic> that
# start the built binary; they find it through VRN_BINARY.
function(vrn_system_tests)
  cmake_parse_arguments(P "" "" "DEPS;LIBS" ${ARGN})
  vrn_current_package(pkg)
  vrn_target_name(name ${pkg})
  vrn_dep_targets(deps ${P_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${deps} ${P_LIBS})
  target_compile_definitions(${name} PRIVATE VRN_BINARY="$<TARGET_FILE:vrn>")
  add_dependencies(${name} vrn)
  vrn_add_gtest(${name})
endfunction()

# vrn_bench(NAME name SOURCES file... [DEPS pkg...] [LIBS target...]): a Google
# Benchmark program bench_<name>; `cmake --build <dir> --target run_bench_<name>`
# runs it and prints its figures.
function(vrn_bench)
  cmake_parse_arguments(P "" "NAME" "SOURCES;DEPS;LIBS;ARGS" ${ARGN})
  vrn_dep_targets(deps ${P_DEPS})
  add_executable(bench_${P_NAME} ${P_SOURCES})
  target_link_libraries(bench_${P_NAME} PRIVATE vrn_options vrn_test_options ${deps} ${P_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(bench_${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  # Benchmarks that count allocations replace the global operator new with
  # malloc and free; g++ flags the pair once it inlines them.
  target_compile_options(bench_${P_NAME} PRIVATE -Wno-mismatched-new-delete)
  add_custom_target(run_bench_${P_NAME}
    COMMAND bench_${P_NAME} ${P_ARGS}
    DEPENDS bench_${P_NAME}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL)
endfunction()
