# The layering of the folders. rigdx_layer(<folder> USES <folders> [HEADERS <headers>]) says which
# folders (and which single headers of other folders) the files of <folder> may include, and
# adds a build step that fails when one includes anything else. rigdx_layer_library(<name>
# <folder> <sources>) builds a library of that folder linked to the libraries of the folders it
# may use, and nothing else. README.md shows the same table; the test layering_matches_readme
# compares the two.
#
# The compiler holds the same line: no target has the source root as an include directory. A
# library shows what links it only the headers of its own folder (rigdx_expose), so a header of
# a folder whose library is not linked is not found at all.

set(RIGDX_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)

function(rigdx_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;HEADERS")
    set_property(GLOBAL APPEND PROPERTY RIGDX_LAYERS ${folder})
    set_property(GLOBAL PROPERTY RIGDX_LAYER_USES_${folder} ${arg_USES})
    set_property(GLOBAL PROPERTY RIGDX_LAYER_HEADERS_${folder} ${arg_HEADERS})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/${folder}/*)
    set(stamp ${CMAKE_BINARY_DIR}/layering/${folder}.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDER=${folder}
            "-DALLOWED=${arg_USES};${arg_HEADERS}" -DSTAMP=${stamp} -P ${RIGDX_LAYER_CHECK}
        DEPENDS ${files} ${RIGDX_LAYER_CHECK}
        COMMENT "Checking the includes of ${folder}/" VERBATIM)
    add_custom_target(layering_${folder} DEPENDS ${stamp})
endfunction()

# Shows `paths` of the sources (folders, or single headers), and nothing else of them, to the
# files of `target` and, PUBLIC or INTERFACE, to what links it. The include directory is one of
# the build tree that holds real folders named as in the sources and a link to each header:
# "records/records.h" is found as it is spelled in the sources, "shell/state.h" is not found
# from a target that does not link the shell, and neither is "records/../shell/state.h", the
# folders being no links. (A .cpp file's own folder is still searched first by the compiler,
# so "../shell/state.h" there is found; check_layering.cmake refuses it.) A header added to a
# folder reruns the configuration, which makes the links anew.
function(rigdx_expose target scope)
    set(dir ${CMAKE_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${dir})
    foreach(path ${ARGN})
        set(headers ${path})
        if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${path})
            file(GLOB_RECURSE headers CONFIGURE_DEPENDS LIST_DIRECTORIES false
                RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${path}/*.h)
        endif()
        foreach(header ${headers})
            get_filename_component(parent ${dir}/${header} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${dir}/${header} SYMBOLIC)
        endforeach()
    endforeach()
    target_include_directories(${target} ${scope} ${dir})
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
        rigdx_expose(${name} PUBLIC ${folder})
        target_link_libraries(${name} PUBLIC ${libraries})
    else()
        add_library(${name} INTERFACE)
        rigdx_expose(${name} INTERFACE ${folder})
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
