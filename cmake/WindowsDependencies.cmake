# What the Windows build takes from this machine: only header-only RapidJSON and GoogleTest's
# sources (both from Debian); everything else is the Windows API through mingw-w64's import libraries.

# RapidJSON is header-only, but /usr/include must not be on a Windows compile's include path (its C
# library headers would shadow mingw-w64's), so the build sees the one folder through a link.
set(MIVO_RAPIDJSON_SOURCE /usr/include/rapidjson)
if(NOT EXISTS ${MIVO_RAPIDJSON_SOURCE}/document.h)
    message(FATAL_ERROR "RapidJSON headers not found in ${MIVO_RAPIDJSON_SOURCE} (package rapidjson-dev)")
endif()
set(MIVO_RAPIDJSON_SHIM ${CMAKE_BINARY_DIR}/third-party/include)
file(MAKE_DIRECTORY ${MIVO_RAPIDJSON_SHIM})
file(CREATE_LINK ${MIVO_RAPIDJSON_SOURCE} ${MIVO_RAPIDJSON_SHIM}/rapidjson SYMBOLIC)
add_library(mivo_rapidjson INTERFACE)
target_include_directories(mivo_rapidjson SYSTEM INTERFACE ${MIVO_RAPIDJSON_SHIM})
target_compile_definitions(mivo_rapidjson INTERFACE RAPIDJSON_SSE42 RAPIDJSON_HAS_STDSTRING=1)
target_compile_options(mivo_rapidjson INTERFACE -msse4.2)

# Every Windows binary carries libgcc, libstdc++ and winpthread inside, so it imports only system
# DLLs (and the host's library): a Windows machine has none of mingw-w64's runtime DLLs.
add_library(mivo_windows_static INTERFACE)
target_link_options(mivo_windows_static INTERFACE -static -static-libgcc -static-libstdc++)
# Windows 7 and later interfaces; narrow (ANSI) names unless a W function is called by name.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

if(MIVO_BUILD_TESTS)
    # GoogleTest is not packaged for mingw-w64: build it from Debian's sources (package googletest).
    set(MIVO_GOOGLETEST_SOURCE /usr/src/googletest/googletest)
    if(NOT EXISTS ${MIVO_GOOGLETEST_SOURCE}/src/gtest-all.cc)
        message(FATAL_ERROR "GoogleTest sources not found in ${MIVO_GOOGLETEST_SOURCE} (package googletest)")
    endif()
    add_library(mivo_gtest STATIC ${MIVO_GOOGLETEST_SOURCE}/src/gtest-all.cc
                                  ${MIVO_GOOGLETEST_SOURCE}/src/gtest_main.cc)
    target_include_directories(mivo_gtest SYSTEM PUBLIC ${MIVO_GOOGLETEST_SOURCE}/include
                                          PRIVATE ${MIVO_GOOGLETEST_SOURCE})
    target_link_libraries(mivo_gtest PUBLIC Threads::Threads)
    add_library(GTest::gtest_main ALIAS mivo_gtest)
endif()
