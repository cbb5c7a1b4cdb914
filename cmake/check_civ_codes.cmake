# cmake -DROOT=<source root> -DFOLDERS=<folders, comma-separated> -P ...
# Fails, naming each file and literal, when the code of a folder that speaks CI-V through civ/
# holds a hexadecimal literal: every command code, sub-command code and address is named once
# in civ/civ.h and used by name, so a byte written as 0x.. there is a code named twice. Comments,
# strings and character literals are not code (Hamlib's "0x3f" in a state dump is text), and a
# folder's own bytes that are no CI-V (the terminal's control characters) live outside FOLDERS.
cmake_minimum_required(VERSION 3.20)

set(sourceExtensions h cpp)

include(${CMAKE_CURRENT_LIST_DIR}/read_code.cmake)

string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(refused "")
foreach(folder ${FOLDERS})
    file(GLOB_RECURSE files ${ROOT}/${folder}/*)
    foreach(file ${files})
        get_filename_component(extension ${file} LAST_EXT)
        string(REGEX REPLACE "^\\." "" extension "${extension}")
        if(NOT extension IN_LIST sourceExtensions)
            continue()
        endif()
        read_code(${file} BLANK code)
        string(REGEX MATCHALL "(^|[^A-Za-z0-9_.])0[xX][0-9A-Fa-f']+" literals "${code}")
        if(literals)
            file(RELATIVE_PATH shown ${ROOT} ${file})
            list(TRANSFORM literals REPLACE "^[^0]" "")
            list(JOIN literals ", " joined)
            string(APPEND refused "  ${shown}: ${joined}\n")
        endif()
    endforeach()
endforeach()
if(refused)
    message(FATAL_ERROR "CI-V codes written as bare bytes; name them in civ/civ.h "
                        "(civ::Command, civ::sub) and use the names:\n${refused}")
endif()
