# Helpers shared by every folder of the build.

set(VX_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VX_BIN_DIR})

# The Qt headers nearly every translation unit includes, precompiled once for every library
# that can share them: a precompiled header per library cost as much to build as it saved.
# The compiler takes a shared one only where the flags and the macros its headers read agree,
# so the host target compiles with the threads flag every Qt library gets, and a library that
# changes what the Qt headers declare (QT_NO_KEYWORDS) keeps its own.
set(VX_QT_PCH <QtCore/QString> <QtCore/QVariant> <QtCore/QVariantMap> <QtCore/QList>
              <QtCore/QByteArray> <QtCore/QHash>)
set(VX_QT_PCH_HOST vx_qt_pch)

function(vx_qt_pch_host)
  if(TARGET ${VX_QT_PCH_HOST})
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/vx_qt_pch.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Only here to carry the shared precompiled header.\n")
  endif()
  add_library(${VX_QT_PCH_HOST} STATIC ${source})
  target_link_libraries(${VX_QT_PCH_HOST} PRIVATE Qt6::Core)
  target_compile_options(${VX_QT_PCH_HOST} PRIVATE -pthread)
  set_target_properties(${VX_QT_PCH_HOST} PROPERTIES AUTOMOC OFF)
  target_precompile_headers(${VX_QT_PCH_HOST} PRIVATE ${VX_QT_PCH})
endfunction()

option(VX_UNITY_TESTS "Compile the files of each test program in batches" ON)
# The libraries' files in batches as well: each file of a library reads much the same Qt and
# suite headers, and reading them once per batch instead of once per file takes about two fifths
# off the libraries' compile time. scripts/unityclashes finds the files that cannot share a batch.
option(VX_UNITY_LIBRARIES "Compile the files of each library in batches" ON)

# vx_unity(<target> <ON|OFF> [file ...]): compiles the target's files in batches, but for the
# files named, whose file-local helpers have the name of another file's.
function(vx_unity target batched)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${batched})
  if(NOT batched)
    return()
  endif()
  foreach(f IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      message(FATAL_ERROR "${target}: no file ${f} to keep out of the batches")
    endif()
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  # A file in a batch is included by another, which makes GCC take the types of its anonymous
  # namespace for a header's.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vx_add_library(<target> [QT [NO_KEYWORDS]] [SOURCES ...] [LIBS ...] [SEPARATE file ...])
# Builds the .cpp/.c files of the current folder (not sub-folders) into one static library.
# A file named main.cpp, or one under a folder of its own, is not part of the library.
# NO_KEYWORDS: Qt's signals/slots/emit keywords are off (for headers that use those names).
# The files compile in batches (VX_UNITY_LIBRARIES); SEPARATE names, relative to the folder, the
# ones that compile on their own: a file-local name of theirs is another file's too, or a macro
# or using-directive of theirs would reach into the files after them.
function(vx_add_library target)
  cmake_parse_arguments(A "QT;NO_KEYWORDS" "" "SOURCES;LIBS;SEPARATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
                                     ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_LIBS})
  vx_unity(${target} ${VX_UNITY_LIBRARIES} ${A_SEPARATE})
  if(A_NO_KEYWORDS)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  endif()
  if(A_QT AND A_NO_KEYWORDS)
    target_precompile_headers(${target} PRIVATE ${VX_QT_PCH})
  elseif(A_QT)
    vx_qt_pch_host()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-pthread>)
    target_precompile_headers(${target} REUSE_FROM ${VX_QT_PCH_HOST})
  endif()
endfunction()

# vx_add_test(<target> LIBS ... [LABEL label] [NOQT] [GUI] [SEPARATE file ...])
# One GoogleTest executable from the *_test.cpp / test_*.cpp / *.cpp files of the folder.
# The files compile in batches; SEPARATE names the ones that compile on their own because a
# helper local to them has the name of another file's.
# Files named fuzz_*.cpp are libFuzzer targets: built only in the fuzz build (VX_FUZZ),
# each as its own executable linked to the same LIBS.
function(vx_add_test target)
  cmake_parse_arguments(A "NOQT;GUI" "LABEL" "LIBS;SOURCES;SEPARATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(fuzzers ${srcs})
  list(FILTER fuzzers INCLUDE REGEX "/fuzz_[^/]*\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/fuzz_[^/]*\\.cpp$")
  if(VX_FUZZ)
    foreach(f IN LISTS fuzzers)
      get_filename_component(name ${f} NAME_WE)
      add_executable(${name} ${f})
      target_link_libraries(${name} PRIVATE ${A_LIBS})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      # One entry point and no QObject of its own: nothing for moc.
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz
                                               AUTOMOC OFF)
      add_dependencies(vx_fuzzers ${name})
    endforeach()
    return()
  endif()
  if(NOT srcs AND NOT A_SOURCES)
    return()
  endif()
  add_executable(${target} ${srcs} ${A_SOURCES})
  # The files of a test program compile in batches: the Qt and GoogleTest headers every one of
  # them reads were most of its compile time.
  vx_unity(${target} ${VX_UNITY_TESTS} ${A_SEPARATE})
  # The code under test is in the libraries, optimised as shipped; the tests' own code compiles
  # a third faster with the optimisations that keep it debuggable.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  endif()
  if(A_NOQT)
    target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  elseif(A_GUI)
    target_link_libraries(${target} PRIVATE ${A_LIBS} vx_testsupport_gui)
  else()
    target_link_libraries(${target} PRIVATE ${A_LIBS} vx_testsupport)
  endif()
  if(NOT A_NOQT)
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/printers.h)
  endif()
  if(NOT A_LABEL)
    set(A_LABEL ${target})
  endif()
  # Each Qt test runs on a session bus of its own: notifications posted by the tests running
  # beside it (a library or groups change) never reach it, and what it starts on the bus ends
  # with it.
  if(NOT A_NOQT AND VX_DBUS_RUN_SESSION)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${VX_DBUS_RUN_SESSION};--")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${A_LABEL})
endfunction()

# vx_add_bench(<target> SOURCES ... LIBS ...): a Google Benchmark program.
function(vx_add_bench target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
