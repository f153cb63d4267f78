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

# orvane_unit_tests(<target> DIR <dir> DEPS <targets...>)
# One GoogleTest executable per tests/ folder; every .cpp in it is a test source.
function(orvane_unit_tests target)
  cmake_parse_arguments(T "" "DIR;LABEL" "DEPS" ${ARGN})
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
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL})
endfunction()
