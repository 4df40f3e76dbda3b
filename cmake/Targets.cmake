# Adds every folder of `parent` that has a CMakeLists.txt. Those named in TOVREL_INTERFACE_FOLDERS need Qt.
set(TOVREL_INTERFACE_FOLDERS native smoke tovrel airplay)
function(tovrel_add_folders parent)
    file(GLOB lists CONFIGURE_DEPENDS ${parent}/*/CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        cmake_path(GET folder FILENAME name)
        if(TOVREL_INTERFACE OR NOT name IN_LIST TOVREL_INTERFACE_FOLDERS)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# tovrel_library(stream PUBLIC remote PRIVATE http): the current folder, with its subfolders, is one library.
function(tovrel_library name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} ${ARGN})
endfunction()

# tovrel_tests(stream LINK stream [PROPERTIES …]): the current folder's *Test.cpp files, and the fixtures beside them,
# are the program stream_tests. Each case runs in a sandbox of its own, so that none sees another's ports or multicasts;
# RUNNER names a script that stands in for scripts/sandbox and runs it in turn.
function(tovrel_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "RUNNER" "LINK;PROPERTIES")
    if(NOT arg_RUNNER)
        set(arg_RUNNER ${PROJECT_SOURCE_DIR}/scripts/sandbox)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE test_main ${arg_LINK})
    set_target_properties(${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR ${arg_RUNNER})
    gtest_discover_tests(${name}_tests TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES TIMEOUT 180 ${arg_PROPERTIES})
endfunction()
