# cmake -DROOT=<source> -DFOLDER=<folder> -DALLOWED=<folders and headers> -DSTAMP=<file> -P ...
# Fails, naming each offending line, when a file under FOLDER includes a project header outside
# FOLDER that is neither in an allowed folder nor an allowed header. System headers (<...>) are
# not the project's and are not looked at.
cmake_minimum_required(VERSION 3.20)
file(GLOB_RECURSE files ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
set(refused "")
foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        if(NOT header MATCHES "/")
            continue()  # beside the including file
        endif()
        string(REGEX REPLACE "/.*" "" top "${header}")
        if(top STREQUAL FOLDER OR top IN_LIST ALLOWED OR header IN_LIST ALLOWED)
            continue()
        endif()
        file(RELATIVE_PATH shown ${ROOT} ${file})
        string(APPEND refused "  ${shown}: ${header}\n")
    endforeach()
endforeach()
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
