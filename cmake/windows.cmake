# Windows build (mingw-w64 cross compiler, tests under Wine): the sources and tests of the
# Linux build (the same globs, see corvane_sources in CMakeLists.txt) less what is listed
# below, which needs ICU, libcurl, SQLite, libuuid or POSIX calls (none of which Debian ships
# for Windows). A new module is built and tested here unless it is added to a list below.
# Header-only nlohmann/json and toml++ are taken from the build machine's headers.

# What the Windows build leaves out. A module (common/text) stands for its source
# src/common/text.cpp and its test tests/common/text_test.cpp, whichever exist; a folder
# (service/db/) for everything under src/service/db/ and tests/service/db/.
set(corvane_windows_leaves_out
    # ICU: common/text, and the modules built on it
    common/text integrations/recipient_reader integrations/github/issue_bodies service/sync/
    app/dashboard/external app/dashboard/lookup app/dashboard/projection app/dashboard/sorting
    app/dashboard/tiles
    # libcurl: the Shopify clients
    integrations/shopify/
    # SQLite and libuuid: the store, the sync cycle, and the modules and tests that use the store
    service/db/ app/live/ app/live_client app/live_client_actions app/dashboard/assignment
    app/dashboard/pending_edit_flusher app/pending_edit_queue
    # POSIX processes: running gh (and the test of its scripted stand-in)
    integrations/process_runner integrations/github/issues_client test_support/scripted_runner)
# Tests left out whose module the Windows build has: the avatar paths' test sets the roaming
# folder through POSIX setenv; the credential lookup's test runs against the in-process store
# (here tests/windows/ tests it against the real Credential Manager).
set(corvane_windows_tests_left_out integrations/avatar_cache
                                   service/security/windows_credential_manager)

# Removes from the list named `var` the files under `root` (src or tests) that `entry` stands
# for, a module's being root/<entry><suffix>; sets `found` to whether it removed any.
function(corvane_windows_remove var root entry suffix found)
  set(kept)
  set(removed FALSE)
  foreach(file IN LISTS ${var})
    file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}/${root}" "${file}")
    string(FIND "${path}" "${entry}" at)
    if((entry MATCHES "/$" AND at EQUAL 0) OR path STREQUAL "${entry}${suffix}")
      set(removed TRUE)
    else()
      list(APPEND kept "${file}")
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
  set(${found} ${removed} PARENT_SCOPE)
endfunction()

corvane_sources(corvane_windows_sources src)
corvane_test_sources(corvane_windows_tests)
# An entry that names nothing stops the configuration, so that none outlives its module.
foreach(entry IN LISTS corvane_windows_leaves_out)
  corvane_windows_remove(corvane_windows_sources src "${entry}" .cpp in_sources)
  corvane_windows_remove(corvane_windows_tests tests "${entry}" _test.cpp in_tests)
  if(NOT in_sources AND NOT in_tests)
    message(FATAL_ERROR "cmake/windows.cmake leaves out ${entry}, which names no source or test")
  endif()
endforeach()
foreach(entry IN LISTS corvane_windows_tests_left_out)
  corvane_windows_remove(corvane_windows_tests tests "${entry}" _test.cpp in_tests)
  if(NOT in_tests)
    message(FATAL_ERROR "cmake/windows.cmake leaves out the test of ${entry}, which has none")
  endif()
endforeach()

set(win_include "${CMAKE_BINARY_DIR}/win-include")
file(MAKE_DIRECTORY "${win_include}")
foreach(dir nlohmann toml++)
  if(NOT EXISTS "${win_include}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${win_include}/${dir}" SYMBOLIC)
  endif()
endforeach()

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

file(GLOB windows_only_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/windows/*.cpp")

enable_testing()
include(GoogleTest)
add_executable(corvane_selfcheck_windows ${corvane_windows_tests} ${windows_only_tests})
target_compile_options(corvane_selfcheck_windows PRIVATE ${CORVANE_WARNINGS})
target_include_directories(corvane_selfcheck_windows PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(corvane_selfcheck_windows PRIVATE corvane_windows GTest::gtest_main
                                                        GTest::gmock)
gtest_discover_tests(corvane_selfcheck_windows DISCOVERY_TIMEOUT 120)
