# Windows build (mingw-w64 cross compiler, tests under Wine): the platform layers and every
# module that builds without ICU, libcurl, Boost or SQLite, none of which Debian ships for
# Windows. Header-only nlohmann/json and toml++ are taken from the build machine's headers.

set(win_include "${CMAKE_BINARY_DIR}/win-include")
file(MAKE_DIRECTORY "${win_include}")
foreach(dir nlohmann toml++)
  if(NOT EXISTS "${win_include}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${win_include}/${dir}" SYMBOLIC)
  endif()
endforeach()

set(corvane_windows_sources
    src/common/atomic_file.cpp
    src/common/debug_form.cpp
    src/common/json.cpp
    src/common/known_folders.cpp
    src/common/log.cpp
    src/common/utc_time.cpp
    src/common/utf16.cpp
    src/integrations/avatar_cache.cpp
    src/integrations/github/card_product_ref.cpp
    src/service/security/credential_store.cpp
    src/service/security/windows_credential_manager.cpp
    src/app/config.cpp
    src/app/config_precheck.cpp
    src/app/dashboard/archive.cpp
    src/app/service_client.cpp)
list(TRANSFORM corvane_windows_sources PREPEND "${CMAKE_SOURCE_DIR}/")
add_library(corvane_windows STATIC ${corvane_windows_sources})
target_compile_options(corvane_windows PRIVATE ${CORVANE_WARNINGS})
target_include_directories(corvane_windows PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_include_directories(corvane_windows SYSTEM PUBLIC "${win_include}")
target_compile_definitions(corvane_windows PUBLIC TOML_HEADER_ONLY=1 UNICODE _UNICODE)
target_link_libraries(corvane_windows PUBLIC advapi32 shell32 ole32 uuid)

# GoogleTest from the sources the Debian package ships, built with the same compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

set(corvane_windows_tests
    tests/common/atomic_file_test.cpp
    tests/common/debug_form_test.cpp
    tests/common/json_test.cpp
    tests/common/log_test.cpp
    tests/common/utc_time_test.cpp
    tests/common/utf16_test.cpp
    tests/app/config_test.cpp
    tests/app/config_precheck_test.cpp
    tests/app/dashboard/archive_test.cpp
    tests/app/service_client_test.cpp)
list(TRANSFORM corvane_windows_tests PREPEND "${CMAKE_SOURCE_DIR}/")
file(GLOB windows_only_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/windows/*.cpp")

enable_testing()
include(GoogleTest)
add_executable(corvane_selfcheck_windows ${corvane_windows_tests} ${windows_only_tests})
target_compile_options(corvane_selfcheck_windows PRIVATE ${CORVANE_WARNINGS})
target_include_directories(corvane_selfcheck_windows PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(corvane_selfcheck_windows PRIVATE corvane_windows GTest::gtest_main
                                                        GTest::gmock)
gtest_discover_tests(corvane_selfcheck_windows DISCOVERY_TIMEOUT 120)
