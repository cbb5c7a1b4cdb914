# cmake -DCHECK=<cmake/check_layering.cmake> -DWORK=<scratch folder> -P ...
# The layering check on a small source tree of its own: link/ may use records/ only. Each
# include that must be refused names a header of its own (shell/refusedN.h and the like), so
# the check's message must list every one of them; each include that must pass, or that the
# compiler never sees (in a comment or a string), names one that must not be listed.
cmake_minimum_required(VERSION 3.20)

set(root ${WORK}/layering_tree)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/records ${root}/shell ${root}/directory ${root}/link/deeper)
file(WRITE ${root}/records/records.h "")
file(WRITE ${root}/link/beside.h "")
file(WRITE ${root}/shell/state.h "")

# One file per case: its name, then its text.
set(refusedCases
    quotes [=[#include "shell/refused1.h"]=]
    brackets [=[#include <shell/refused2.h>]=]
    climbing [=[#include "records/../shell/refused3.h"]=]
    besideAndUp [=[#include "../shell/refused4.h"]=]
    upFromBrackets [=[#include <../shell/refused5.h>]=]
    absolute "#include \"${root}/shell/refused6.h\""
    continued "#inc\\\nlude \"shell/\\\nrefused7.h\""
    blanks "  #  include\t<directory/refused8.h>"
    commentInside [=[# /* here */ include /* there */ "shell/refused9.h" // and here]=]
    commentBefore "/* a comment\n   across lines */ #include \"shell/refused10.h\""
    digraph [=[%:include "shell/refused11.h"]=]
    next [=[#include_next <shell/refused12.h>]=]
    imported [=[#import "shell/refused13.h"]=]
    computed "#define REFUSED14 \"shell/x.h\"\n#include REFUSED14"
    afterStringWithComment "const char* s = \"/*\"\n#include \"shell/refused15.h\"\n// */"
    afterApostrophe "// the rig's reply\n#include \"shell/refused16.h\"\n// it's"
    afterCharQuote "char q = '\"'\n#include \"shell/refused17.h\"\nchar r = '\"'"
    afterRawString "auto r = R\"x(\")x\"\n#include \"shell/refused18.h\"\nauto s = \"\""
    nestedFolder [=[#include "shell/refused19.h"]=])
set(passedCases
    allowed [=[#include "records/records.h"]=]
    allowedBrackets [=[#include <records/records.h>]=]
    system [=[#include <vector>
#include <sys/stat.h>]=]
    beside [=[#include "beside.h"]=]
    generated [=[#include "build_info.h"]=]
    lineComment [=[// #include "shell/passed1.h"]=]
    blockComment "/*\n#include \"shell/passed2.h\"\n*/"
    rawString "auto r = R\"(\n#include \"shell/passed3.h\"\n)\""
    delimitedRawString "auto r = R\"x(\n)\"\n#include \"shell/passed4.h\"\n)x\""
    continuedComment "// a comment \\\n#include \"shell/passed5.h\"")

function(write_cases)
    set(index 0)
    list(LENGTH ARGN count)
    while(index LESS count)
        list(GET ARGN ${index} name)
        math(EXPR next "${index} + 1")
        list(GET ARGN ${next} text)
        set(folder ${root}/link)
        if(name STREQUAL "nestedFolder")
            set(folder ${root}/link/deeper)
        endif()
        file(WRITE ${folder}/${name}.cpp "${text}\n")
        math(EXPR index "${index} + 2")
    endwhile()
endfunction()
write_cases(${refusedCases})
write_cases(${passedCases})
# A file of another kind, included beside, is read too; a symbolic link in the folder, to a file
# or a folder, is refused.
file(WRITE ${root}/link/table.inc.txt "#include <shell/refused20.h>\n")
file(WRITE ${root}/link/includesTable.cpp "#include \"table.inc.txt\"\n")
file(CREATE_LINK ${root}/shell/state.h ${root}/link/linked.h SYMBOLIC)
file(CREATE_LINK ${root}/shell ${root}/link/linkedFolder SYMBOLIC)

execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DFOLDER=link -DALLOWED=records -P ${CHECK}
    RESULT_VARIABLE status ERROR_VARIABLE message OUTPUT_VARIABLE output)
string(APPEND message "${output}")

set(faults "")
if(status EQUAL 0)
    string(APPEND faults "the check passed\n")
endif()
foreach(number RANGE 1 20)
    if(NOT message MATCHES "/refused${number}\\.h|REFUSED${number}")
        string(APPEND faults "not refused: case ${number}\n")
    endif()
endforeach()
foreach(number RANGE 1 5)
    if(message MATCHES "passed${number}\\.h")
        string(APPEND faults "refused, though the compiler never sees it: passed${number}.h\n")
    endif()
endforeach()
foreach(shown records/records.h vector sys/stat.h beside.h build_info.h)
    if(message MATCHES "[<\"]${shown}[>\"]")
        string(APPEND faults "refused, though allowed: ${shown}\n")
    endif()
endforeach()
foreach(link linked.h linkedFolder)
    if(NOT message MATCHES "link/${link}: a symbolic link")
        string(APPEND faults "the symbolic link ${link} is not refused\n")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "${faults}The check said:\n${message}")
endif()
file(REMOVE_RECURSE ${root})
