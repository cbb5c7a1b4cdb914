# The layering of the folders. rigdx_layer(<folder> USES <folders> [HEADERS <headers>]) says which
# folders (and which single headers of other folders) the files of <folder> may include, and
# adds a build step that fails when one includes anything else. rigdx_layer_library(<name>
# <folder> <sources>) builds a library of that folder linked to the libraries of the folders it
# may use, and nothing else. README.md shows the same table; the test layering_matches_readme
# compares the two.

set(RIGDX_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)

function(rigdx_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;HEADERS")
    set_property(GLOBAL APPEND PROPERTY RIGDX_LAYERS ${folder})
    set_property(GLOBAL PROPERTY RIGDX_LAYER_USES_${folder} ${arg_USES})
    set_property(GLOBAL PROPERTY RIGDX_LAYER_HEADERS_${folder} ${arg_HEADERS})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    set(stamp ${CMAKE_BINARY_DIR}/layering/${folder}.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDER=${folder}
            "-DALLOWED=${arg_USES};${arg_HEADERS}" -DSTAMP=${stamp} -P ${RIGDX_LAYER_CHECK}
        DEPENDS ${files} ${RIGDX_LAYER_CHECK}
        COMMENT "Checking the includes of ${folder}/" VERBATIM)
    add_custom_target(layering_${folder} DEPENDS ${stamp})
endfunction()

# A library of `folder`; a library of only headers when no sources are given.
function(rigdx_layer_library name folder)
    get_property(uses GLOBAL PROPERTY RIGDX_LAYER_USES_${folder})
    set(libraries)
    foreach(used ${uses})
        list(APPEND libraries rigdx_${used})
    endforeach()
    if(ARGN)
        add_library(${name} STATIC ${ARGN})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${libraries})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${libraries})
    endif()
    add_dependencies(${name} layering_${folder})
endfunction()

# Writes the table as the build files have it, one "folder: used ..." line per folder.
function(rigdx_write_layer_table file)
    get_property(layers GLOBAL PROPERTY RIGDX_LAYERS)
    set(text "")
    foreach(folder ${layers})
        get_property(uses GLOBAL PROPERTY RIGDX_LAYER_USES_${folder})
        get_property(headers GLOBAL PROPERTY RIGDX_LAYER_HEADERS_${folder})
        set(entries ${uses} ${headers})
        list(SORT entries)
        list(JOIN entries " " line)
        string(APPEND text "${folder}: ${line}\n")
    endforeach()
    file(WRITE ${file} "${text}")
endfunction()
