# orvane_layer(<target> DIR <dir> [DEPS <targets...>])
# One static library per layer; its sources are every .cpp below <dir>, so adding a file
# needs no edit here (CONFIGURE_DEPENDS re-globs at build time).
function(orvane_layer target)
  cmake_parse_arguments(L "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  if(NOT srcs)
    # A layer with no code yet still gives its users its include path and dependencies.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${L_DEPS})
    return()
  endif()
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${L_DIR}/*.h)
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_DEPS})
  # Qt's headers dominate compile time; every source of a layer shares one parse of them.
  target_precompile_headers(${target} PRIVATE <QString> <QStringList> <QList> <QHash> <QLocale> <QDateTime> <memory> <functional>)
endfunction()

# orvane_unit_tests(<target> DIR <dir> DEPS <targets...> [THREADS <gtest patterns...>])
# One GoogleTest executable per tests/ folder; every .cpp in it is a test source. The tests
# matching a THREADS pattern (Suite.* or Suite.Name) start threads: they carry the label
# "threads" as well, which the ThreadSanitizer build runs, and their executable is part of
# the target "thread_tests".
function(orvane_unit_tests target)
  cmake_parse_arguments(T "" "DIR;LABEL" "DEPS;THREADS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${target} ${srcs})
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <QString> <QStringList> <QList> <QLocale> <QDateTime>)
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock orvane_testsupport)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_THREADS)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${T_LABEL})
    return()
  endif()
  list(JOIN T_THREADS ":" threads_filter)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "${threads_filter}"
    TEST_LIST ${target}_threads)
  # Discovered tests take one value per property; both labels are set once they are known.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_thread_labels.cmake)
  file(WRITE ${labels_file}
       "if(${target}_threads)\n"
       "  set_tests_properties(\${${target}_threads} PROPERTIES LABELS \"${T_LABEL};threads\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "-${threads_filter}"
    PROPERTIES LABELS ${T_LABEL})
  if(NOT TARGET thread_tests)
    add_custom_target(thread_tests)
  endif()
  add_dependencies(thread_tests ${target})
endfunction()
