# sunbulon_add_test(NAME <name> KIND unit|integration|ui|server AREA <app folder>
#                   SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>]
#                   [ENV <VAR=value...>] [WRAP <command...>] [RUN_SERIAL])
#
# One C++ test: the executable <name>, linked with what its kind needs and the
# shared test support, registered as <kind>_<area>_<name> (area's / as _, the
# name without its tst_) and labelled with its kind and its area. Each kind
# runs in one environment; a test's own config and data folders are made from
# its name, and ENV adds to that environment or overrides a variable of it.
# WRAP runs the test through a command that prepares what it needs (a print
# queue of its own) and then runs it.

# Without a display, in Iraq's time zone, where the application is used.
set(SUNBULON_TEST_ENV_unit "TZ=Asia/Baghdad;QT_QPA_PLATFORM=offscreen")
# No D-Bus session: the credential store fails fast and the session file is
# used. An empty backend address keeps the developer's own out of the test.
set(SUNBULON_TEST_ENV_integration
  "TZ=Asia/Baghdad;QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:;SUNBULON_BACKEND_URL=")
# The real screens drawn by the software renderer on the offscreen platform.
set(SUNBULON_TEST_ENV_ui
  "TZ=Asia/Baghdad;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;SUNBULON_BACKEND_URL=")
set(SUNBULON_TEST_ENV_server "TZ=Asia/Baghdad;QT_QPA_PLATFORM=offscreen")

set(SUNBULON_TEST_LIBS_unit sunbulon_core)
set(SUNBULON_TEST_LIBS_integration sunbulon_core)
set(SUNBULON_TEST_LIBS_ui sunbulon_core sunbulon_coreplugin Qt6::Quick)
set(SUNBULON_TEST_LIBS_server sunbulon_server_lib)

function(sunbulon_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "RUN_SERIAL" "NAME;KIND;AREA;TIMEOUT" "SOURCES;LIBS;ENV;WRAP")
  if(NOT arg_KIND MATCHES "^(unit|integration|ui|server)$")
    message(FATAL_ERROR "sunbulon_add_test(${arg_NAME}): KIND must be unit, integration, ui or server")
  endif()
  if(NOT arg_NAME OR NOT arg_AREA OR NOT arg_SOURCES)
    message(FATAL_ERROR "sunbulon_add_test: NAME, AREA and SOURCES are required")
  endif()

  qt_add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE
    ${SUNBULON_TEST_LIBS_${arg_KIND}} sunbulon_test_support Qt6::Test ${arg_LIBS})
  # Where the test's golden files are (support/Golden.h).
  target_compile_definitions(${arg_NAME} PRIVATE SUNBULON_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")

  string(REPLACE "/" "_" area ${arg_AREA})
  string(REGEX REPLACE "^tst_" "" short ${arg_NAME})
  set(test ${arg_KIND}_${area}_${short})
  if(arg_WRAP)
    add_test(NAME ${test} COMMAND ${arg_WRAP} $<TARGET_FILE:${arg_NAME}>)
  else()
    add_test(NAME ${test} COMMAND ${arg_NAME})
  endif()

  set(env ${SUNBULON_TEST_ENV_${arg_KIND}})
  if(NOT arg_KIND STREQUAL "unit")
    list(APPEND env
      "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/config-${short}"
      "XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/data-${short}")
  endif()
  foreach(pair IN LISTS arg_ENV)
    string(REGEX REPLACE "=.*" "" var "${pair}")
    list(FILTER env EXCLUDE REGEX "^${var}=")
    list(APPEND env "${pair}")
  endforeach()

  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" LABELS "${arg_KIND};${arg_AREA}")
  if(arg_TIMEOUT)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_RUN_SERIAL)
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(arg_WRAP)
    # Each wrapped test has a print queue of its own, but the PDF printer
    # writes every queue's jobs into the one folder of the user, named after
    # the job: two such tests at once would take each other's files.
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK sunbulon_print_output)
  endif()
endfunction()
