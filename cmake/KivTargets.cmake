# Shared compile settings, as interface targets every project target links.

add_library(kiv_warnings INTERFACE)
target_compile_options(kiv_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    $<$<BOOL:${KIV_WERROR}>:-Werror>)

add_library(kiv_options INTERFACE)
target_include_directories(kiv_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(kiv_options INTERFACE kiv_warnings)

if(KIV_SANITIZE)
    add_compile_options(-fsanitize=${KIV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KIV_SANITIZE})
endif()
if(KIV_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# kiv_library(NAME SOURCES... [DEPENDS targets...]) - one library per subsystem folder.
function(kiv_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC kiv_options ${ARG_DEPENDS})
endfunction()

# kiv_test(NAME SOURCES... DEPENDS targets... [LABELS labels...]) - one GoogleTest executable.
function(kiv_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kiv_options ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
    # Discovered tests take their labels from their folder.
    set_property(DIRECTORY APPEND PROPERTY LABELS unit ${ARG_LABELS})
endfunction()

# kiv_fuzzer(NAME SOURCES... DEPENDS targets...) - one libFuzzer target per parser. Without
# libFuzzer (GCC builds) the same target is linked with a replay main instead. Where tests are
# built, each target replays its corpus fuzz/corpus/NAME as the test fuzz_NAME.
function(kiv_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    if(KIV_BUILD_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        # -runs=0: run what the corpus holds, then stop instead of fuzzing.
        set(replay $<TARGET_FILE:${name}> -runs=0 ${corpus})
    else()
        add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        set(replay $<TARGET_FILE:${name}> ${corpus})
    endif()
    target_link_libraries(${name} PRIVATE kiv_options ${ARG_DEPENDS})
    if(KIV_BUILD_TESTS)
        if(NOT IS_DIRECTORY ${corpus})
            message(FATAL_ERROR "fuzz target ${name} has no corpus in ${corpus}")
        endif()
        add_test(NAME fuzz_${name} COMMAND ${replay})
        set_tests_properties(fuzz_${name} PROPERTIES LABELS "unit;fuzz")
    endif()
endfunction()
