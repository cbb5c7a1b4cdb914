# cmake -DROOT=<source> -DFOLDER=<folder> -DALLOWED=<folders and headers> -DSTAMP=<file> -P ...
# Fails, naming each offending file and include, when a file under FOLDER includes a header of
# the sources outside FOLDER that is neither in an allowed folder nor an allowed header.
#
# The includes are read as the compiler reads them: lines joined where one ends in a backslash,
# comments taken out (a comment across lines joins them), "#" or "%:", and the forms
# #include_next and #import as well. A header is the project's when its path starts with a
# folder of the sources, in quotes or in angle brackets alike. Refused outright, whatever they
# name: a computed include (#include MACRO), an absolute path, and a path with "..". The
# compiler refuses most of these too, the libraries' include directories holding only their
# own headers, but not all: a .cpp file's own folder is searched first, so "../shell/state.h"
# in link/ is found there, and "records/../shell/state.h" would reach the shell through any
# folder of an include directory that is a link to the sources' folder; this check is what
# keeps every ".." out. A file of FOLDER that is a
# symbolic link is refused too, since "state.h" beside the including file could then be any
# file.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/read_code.cmake)

set(sourceExtensions h hh hpp hxx inc inl ipp tcc c cc cpp cxx)
# The blanks a directive may hold: space, tab, form feed, vertical tab.
string(ASCII 12 11 feeds)
set(blank "[ \t${feeds}]")

# The top folders of the sources: a header whose path starts with one is the project's.
file(GLOB children LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
set(projectFolders "")
foreach(child ${children})
    if(IS_DIRECTORY ${ROOT}/${child})
        list(APPEND projectFolders ${child})
    endif()
endforeach()

# The preprocessing directives of `file`, one list item each, as the compiler sees them after
# it joins continued lines and replaces each comment by a space. Semicolons and square brackets
# (which would break the list) become spaces.
function(read_directives file out)
    read_code(${file} KEEP code)
    string(REGEX MATCHALL "\n${blank}*(#|%:)[^\n]*" directives "\n${code}")
    set(${out} "${directives}" PARENT_SCOPE)
endfunction()

# Why `header`, included by `file` in `form` (quotes or angle brackets), is refused, or empty.
function(refusal file form header out)
    set(${out} "" PARENT_SCOPE)
    if(IS_ABSOLUTE "${header}" OR header MATCHES "\\\\")
        set(${out} "an absolute path or a backslash" PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "/" ";" parts "${header}")
    if(".." IN_LIST parts)
        # What it reaches: beside the including file first, else from the source root.
        get_filename_component(here ${file} DIRECTORY)
        cmake_path(SET reached NORMALIZE "${here}/${header}")
        if(NOT EXISTS ${reached})
            cmake_path(SET reached NORMALIZE "${ROOT}/${header}")
        endif()
        file(RELATIVE_PATH shown ${ROOT} ${reached})
        set(${out} "a path with .. (it reaches ${shown}); name headers from the source root"
            PARENT_SCOPE)
        return()
    endif()
    cmake_path(SET header NORMALIZE "${header}")
    get_filename_component(here ${file} DIRECTORY)
    if(form STREQUAL "quotes" AND EXISTS ${here}/${header})
        return()  # beside the including file, in FOLDER
    endif()
    string(REGEX REPLACE "/.*" "" top "${header}")
    if(NOT header MATCHES "/" OR NOT top IN_LIST projectFolders)
        return()  # a system header, or the generated build_info.h
    endif()
    if(top STREQUAL FOLDER OR top IN_LIST ALLOWED OR header IN_LIST ALLOWED)
        return()
    endif()
    set(${out} "a header of ${top}/" PARENT_SCOPE)
endfunction()

# The C++ files of FOLDER, and any other file of it that one of them includes; its symbolic
# links, to files or folders, to be refused.
file(GLOB_RECURSE files LIST_DIRECTORIES true ${ROOT}/${FOLDER}/*)
set(checked "")
foreach(file ${files})
    get_filename_component(extension ${file} LAST_EXT)
    string(REGEX REPLACE "^\\." "" extension "${extension}")
    if(IS_SYMLINK ${file} OR (extension IN_LIST sourceExtensions AND NOT IS_DIRECTORY ${file}))
        list(APPEND checked ${file})
    endif()
endforeach()
set(refused "")
set(index 0)
list(LENGTH checked count)
while(index LESS count)
    list(GET checked ${index} file)
    math(EXPR index "${index} + 1")
    file(RELATIVE_PATH shown ${ROOT} ${file})
    if(IS_SYMLINK ${file})
        string(APPEND refused "  ${shown}: a symbolic link\n")
        continue()
    endif()
    read_directives(${file} directives)
    foreach(directive ${directives})
        string(STRIP "${directive}" directive)
        if(NOT directive MATCHES "^(#|%:)${blank}*(include|include_next|import)([^A-Za-z0-9_].*)?$")
            continue()
        endif()
        string(STRIP "${CMAKE_MATCH_3}" operand)
        if(operand MATCHES "^\"([^\"]*)\"")
            set(header "${CMAKE_MATCH_1}")
            refusal(${file} quotes "${header}" why)
            get_filename_component(here ${file} DIRECTORY)
            cmake_path(SET beside NORMALIZE "${here}/${header}")
            if(NOT why AND EXISTS ${beside} AND NOT beside IN_LIST checked)
                list(APPEND checked ${beside})
                math(EXPR count "${count} + 1")
            endif()
        elseif(operand MATCHES "^<([^>]*)>")
            refusal(${file} brackets "${CMAKE_MATCH_1}" why)
        else()
            set(why "a computed include; name the header in quotes")
        endif()
        if(why)
            string(REGEX REPLACE "${blank}+" " " directive "${directive}")
            string(APPEND refused "  ${shown}: ${directive}: ${why}\n")
        endif()
    endforeach()
endwhile()
if(refused)
    list(REMOVE_ITEM ALLOWED "")
    list(JOIN ALLOWED ", " allowedText)
    if(NOT allowedText)
        set(allowedText "no other folder")
    endif()
    message(FATAL_ERROR
        "${FOLDER}/ may use only ${allowedText} (README.md, Layout); it includes:\n${refused}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
