# Run by CPack on the staged files before it packs them: strips the programs as Debian's
# dh_strip does, the symbols and the compiler's .comment and .note sections as well.
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_RIGDX_BINDIR}/*)
foreach(program ${programs})
    execute_process(
        COMMAND ${CPACK_RIGDX_STRIP} --remove-section=.comment --remove-section=.note
                --strip-unneeded ${program}
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip failed on ${program}")
    endif()
endforeach()
if(NOT programs)
    message(FATAL_ERROR "no programs to strip in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
