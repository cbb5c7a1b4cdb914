# cmake -DCHECK=<cmake/check_civ_codes.cmake> -DWORK=<scratch folder> -P ...
# The bare-code check on a small tree of its own: each code that must be refused is a literal
# of its own (0x1C, 0x2A ...), so the check's message must name every one; a byte in a comment,
# a string or a character literal, and a name from civ/, must pass.
cmake_minimum_required(VERSION 3.20)

set(root ${WORK}/civ_codes_tree)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/link ${root}/other)
file(WRITE ${root}/link/refused.cpp [=[
constexpr std::uint8_t transmitCommand = 0x1C;
const std::array<std::uint8_t, 1> head{0X2a};
auto c = static_cast<civ::Command>(0x3B);
]=])
file(WRITE ${root}/link/refused.h "inline int after(\"//\") { return 0x4C; }\n")
file(WRITE ${root}/link/passed.cpp [=[
// 0x1D in a comment, /* 0x1E */ in a block comment
const char* text = "0x3f 2400\n0x1F";
const char q = '\x55';
auto r = R"x(0x20)x";
const std::uint8_t head{civ::sub::transmit};
int max0x21 = value0x22;
]=])
file(WRITE ${root}/other/outside.cpp "int a = 0x23;\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DFOLDERS=link -P ${CHECK}
                RESULT_VARIABLE result ERROR_VARIABLE message OUTPUT_QUIET)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with bare codes")
endif()
foreach(refused 0x1C 0X2a 0x3B 0x4C)
    string(FIND "${message}" "${refused}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the check did not name ${refused}:\n${message}")
    endif()
endforeach()
foreach(passed 0x1D 0x1E 0x3f 0x1F 0x55 0x20 0x21 0x22 0x23)
    string(FIND "${message}" "${passed}" at)
    if(at GREATER_EQUAL 0)
        message(FATAL_ERROR "the check named ${passed}, which is no code:\n${message}")
    endif()
endforeach()
