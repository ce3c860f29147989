# Third-party libraries, all from Debian 12 packages (see scripts/install.sh;
# GoogleTest and Google Benchmark only for the tests and benchmarks).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(XCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
# The server's allocator (src/cmd/vrn/allocator.cpp).
pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(Threads REQUIRED)
# Beast and Asio are header-only; Asio needs only the threads library.
find_package(Boost 1.81 REQUIRED)
if(VRN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VRN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# libhpdf-dev ships neither a pkg-config file nor a CMake package.
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(HPDF_LIBRARY hpdf REQUIRED)
add_library(hpdf::hpdf UNKNOWN IMPORTED)
set_target_properties(hpdf::hpdf PROPERTIES
  IMPORTED_LOCATION "${HPDF_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${HPDF_INCLUDE_DIR}")
