# Build helpers shared by every folder.

# Warnings on for the project's own code; errors with QV_WERROR, which the
# test and fuzz scripts (and so CI) turn on. Off by default, so that an
# ordinary optimised build does not fail on a compiler's false positives.
option(QV_WERROR "Treat warnings in the project's own code as errors" OFF)
# Test programs compiled in batches of sources (one translation unit per
# batch): GoogleTest's and the JSON library's templates are instantiated once
# a batch, which takes about a third off a full test build. Off for everyday
# work, where a change recompiles only its own file.
option(QV_UNITY_TESTS "Compile each test program's sources in batches" OFF)
# The product's libraries and modules compiled in batches the same way, for
# the test and fuzz builds, which compile the whole tree once.
option(QV_UNITY_LIBRARIES "Compile each product library's sources in batches" OFF)

# qv_unity_library(target): the library's sources in batches with
# QV_UNITY_LIBRARIES. A source whose file-local names clash with a
# neighbour's is marked SKIP_UNITY_BUILD_INCLUSION in its folder.
function(qv_unity_library target)
  if(QV_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wnon-virtual-dtor)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12's optimiser warns falsely inside std::string and std::optional
    # (its bugs 105329 and 80635); in optimised builds they stay warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE
        $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=maybe-uninitialized>)
    endif()
  endif()
endfunction()

# qv_library(name [STATIC|SHARED] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
  qv_warnings(${name})
  qv_unity_library(${name})
endfunction()

# qv_module(name SOURCES ... [LIBS ...])
# LIBS naming another module's static library (qv_mod_<other>) link that
# module's shared object into this one's.
# A worker helper module: a static library qv_mod_<name> that unit tests link
# directly, and the shared object <name>.so in the worker's folder that the
# worker loads by name at run time. Both are made of one compile of the
# sources (the object library qv_mod_<name>_objects).
function(qv_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(objects qv_mod_${name}_objects)
  add_library(${objects} OBJECT ${ARG_SOURCES})
  target_include_directories(${objects} PRIVATE "${PROJECT_SOURCE_DIR}")
  # The libraries' headers and definitions, for the compile only.
  target_link_libraries(${objects} PRIVATE ${ARG_LIBS})
  qv_warnings(${objects})
  qv_unity_library(${objects})
  # Every module exports the same entry symbols. The source that defines them
  # stays an object of its own in the static library, so a program linking
  # several modules' libraries takes a module's entry only when it needs it.
  if(QV_UNITY_LIBRARIES)
    foreach(source IN LISTS ARG_SOURCES)
      file(STRINGS "${source}" export REGEX "^QV_MODULE_EXPORT")
      if(export)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()

  add_library(qv_mod_${name} STATIC $<TARGET_OBJECTS:${objects}>)
  target_include_directories(qv_mod_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(qv_mod_${name} PUBLIC ${ARG_LIBS})

  # The shared object links other modules (gamesave above all) as their shared
  # objects, so the package's state exists once per process.
  set(shared_libs "")
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^qv_mod_(.+)$")
      list(APPEND shared_libs "${CMAKE_MATCH_1}_so")
    else()
      list(APPEND shared_libs "${lib}")
    endif()
  endforeach()
  add_library(${name}_so SHARED $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${name}_so PRIVATE ${shared_libs})
  set_target_properties(${name}_so PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${QV_IMPORTER_DIR}"
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  # Process tests depend on every module being built.
  set_property(GLOBAL APPEND PROPERTY QV_MODULE_TARGETS ${name}_so)
endfunction()

# qv_needs_modules(target)
# `target` runs the built worker, which loads every helper module by name at
# run time: it builds after run_import and all of them, those defined later
# in the tree included (the dependencies are added once the tree is read).
function(qv_needs_modules target)
  add_dependencies(${target} run_import)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL qv_depend_on_modules ${target})")
endfunction()

function(qv_depend_on_modules target)
  get_property(modules GLOBAL PROPERTY QV_MODULE_TARGETS)
  if(modules)
    add_dependencies(${target} ${modules})
  endif()
endfunction()

# qv_test(name SOURCES ... [LIBS ...] [COST seconds] [LABELS ...])
# One GoogleTest executable, run whole as one ctest test: its cases share one
# process, so a world a program imports once serves all of its cases, and a
# sanitized process starts once, not once a case (on two cores that was
# minutes of the run). A failing case is named in the program's output.
# QV_BUILD_DIR lets process tests find the programs of the build tree. COST,
# about the seconds the program takes, makes ctest start it first when it has
# no timings of its own yet (a fresh build folder), so that a parallel run
# does not end on one long program.
function(qv_test name)
  if(NOT QV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "COST" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QV_BUILD_DIR="${CMAKE_BINARY_DIR}" QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  qv_warnings(${name})
  # The test program's own sources are checked by AddressSanitizer only: the
  # undefined-behaviour checks on GoogleTest's macro code would double their
  # compile time, and the product code they link keeps both sanitizers.
  if(QV_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  if(QV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  qv_add_gtest(${name} COST "${ARG_COST}" LABELS "${ARG_LABELS}")
endfunction()

# qv_add_gtest(target [COST seconds] [LABELS ...])
# Registers the GoogleTest program `target` as one ctest test of that name,
# run in its own binary folder.
function(qv_add_gtest target)
  cmake_parse_arguments(ARG "" "COST" "LABELS" ${ARGN})
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties(${target} PROPERTIES TIMEOUT 1800)
  if(ARG_COST)
    set_tests_properties(${target} PROPERTIES COST ${ARG_COST})
  endif()
  if(ARG_LABELS)
    set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
