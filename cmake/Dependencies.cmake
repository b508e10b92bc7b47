find_package(Threads REQUIRED)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
    return()
endif()

find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)

add_library(mivo_rapidjson INTERFACE)
target_include_directories(mivo_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
# SSE4.2 lets the parser skip whitespace and scan strings a block at a time.
target_compile_definitions(mivo_rapidjson INTERFACE RAPIDJSON_SSE42 RAPIDJSON_HAS_STDSTRING=1)
target_compile_options(mivo_rapidjson INTERFACE -msse4.2)

if(MIVO_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(MIVO_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
