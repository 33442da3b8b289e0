# Links the sample kernel from the target side's kit and the filler object, makes the flat binary
# and seals it; the ELF gets the same checksum word. Runs at every build, since the kit comes from
# the nested target build that the host build cannot look into. Works in a staging folder and
# replaces an output only when its content changed, so that what depends on it is remade only then;
# on failure no output is left behind.
#
# -DLD= -DOBJCOPY= -DSEAL= tools; -DKIT= the target side's samples folder; -DPADDING_OBJECT=;
# -DOUT= the folder for sample_kernel.bin and sample_kernel.elf.
foreach(variable LD OBJCOPY SEAL KIT PADDING_OBJECT OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "link_sample_kernel.cmake: -D${variable}=... is missing")
  endif()
endforeach()

set(stage ${OUT}/stage)
set(outputs sample_kernel.bin sample_kernel.elf)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    foreach(output IN LISTS outputs)
      file(REMOVE ${OUT}/${output})
    endforeach()
    message(FATAL_ERROR "sample kernel: ${what} failed (${result})")
  endif()
endfunction()

foreach(input ${KIT}/sample_kernel.ld ${KIT}/libtavrine_sample_kernel.a ${PADDING_OBJECT})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "${input}: missing; the target build has not made it")
  endif()
endforeach()

file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
run_step("the link"
  ${LD} -EL -nostdlib --build-id=none --orphan-handling=error --no-warn-rwx-segments
  -T ${KIT}/sample_kernel.ld -o ${stage}/sample_kernel.unsealed.elf
  ${PADDING_OBJECT} ${KIT}/libtavrine_sample_kernel.a)
run_step("the flat binary"
  ${OBJCOPY} -O binary ${stage}/sample_kernel.unsealed.elf ${stage}/sample_kernel.unsealed.bin)
run_step("sealing"
  ${SEAL} ${stage}/sample_kernel.unsealed.bin ${stage}/sample_kernel.bin ${stage}/checksum.word)
run_step("sealing the ELF"
  ${OBJCOPY} --update-section .sample.checksum=${stage}/checksum.word
  ${stage}/sample_kernel.unsealed.elf ${stage}/sample_kernel.elf)

foreach(output IN LISTS outputs)
  file(COPY_FILE ${stage}/${output} ${OUT}/${output} ONLY_IF_DIFFERENT)
endforeach()
