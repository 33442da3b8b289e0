# Links the sample kernel from the target side's kit and the filler object, makes the flat binary
# and seals it; the ELF gets the same checksum word. Runs at every build, since the kit comes from
# the nested target build that the host build cannot look into. Works in a staging folder and
# replaces an output only when its content changed, so that what depends on it is remade only then;
# on failure no output is left behind.
#
# -DLD= -DOBJCOPY= -DSEAL= tools; -DKIT_ARCHIVE= -DKIT_LINKER_SCRIPT= the target side's sample
# kernel kit; -DPADDING_OBJECT=; -DBIN= -DELF= the sealed flat binary and ELF file to write.
foreach(variable LD OBJCOPY SEAL KIT_ARCHIVE KIT_LINKER_SCRIPT PADDING_OBJECT BIN ELF)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "link_sample_kernel.cmake: -D${variable}=... is missing")
  endif()
endforeach()

cmake_path(GET BIN PARENT_PATH out)
set(stage ${out}/stage)
set(outputs ${BIN} ${ELF})

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE ${outputs})
    message(FATAL_ERROR "sample kernel: ${what} failed (${result})")
  endif()
endfunction()

foreach(input ${KIT_LINKER_SCRIPT} ${KIT_ARCHIVE} ${PADDING_OBJECT})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "${input}: missing; the target build has not made it")
  endif()
endforeach()

file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
run_step("the link"
  ${LD} -EL -nostdlib --build-id=none --orphan-handling=error --no-warn-rwx-segments
  -T ${KIT_LINKER_SCRIPT} -o ${stage}/sample_kernel.unsealed.elf
  ${PADDING_OBJECT} ${KIT_ARCHIVE})
run_step("the flat binary"
  ${OBJCOPY} -O binary ${stage}/sample_kernel.unsealed.elf ${stage}/sample_kernel.unsealed.bin)
run_step("sealing"
  ${SEAL} ${stage}/sample_kernel.unsealed.bin ${stage}/sample_kernel.bin ${stage}/checksum.word)
run_step("sealing the ELF"
  ${OBJCOPY} --update-section .sample.checksum=${stage}/checksum.word
  ${stage}/sample_kernel.unsealed.elf ${stage}/sample_kernel.elf)

file(COPY_FILE ${stage}/sample_kernel.bin ${BIN} ONLY_IF_DIFFERENT)
file(COPY_FILE ${stage}/sample_kernel.elf ${ELF} ONLY_IF_DIFFERENT)
