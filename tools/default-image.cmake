# Builds OUTPUT/loader.{elf,bin,debug.elf} from the sample kernel KERNEL with TOOL, unless they are
# newer than the kernel, the tool and every file of the loader kit (KIT_STARTUP, KIT_ARCHIVE,
# KIT_LINKER_SCRIPT). (The kit comes from the nested target build, so this is checked here rather
# than through build-system dependencies.)
if(NOT EXISTS ${KERNEL})
  message(FATAL_ERROR "The sample kernel ${KERNEL} is missing: the default image needs it")
endif()

set(outputs ${OUTPUT}/loader.elf ${OUTPUT}/loader.bin ${OUTPUT}/loader.debug.elf)
set(inputs ${KERNEL} ${TOOL} ${KIT_STARTUP} ${KIT_ARCHIVE} ${KIT_LINKER_SCRIPT})
foreach(output IN LISTS outputs)
  foreach(input IN LISTS inputs)
    # Also true when either file is missing, or both have the same time stamp.
    if(${input} IS_NEWER_THAN ${output})
      set(out_of_date TRUE)
    endif()
  endforeach()
endforeach()
if(NOT out_of_date)
  return()
endif()

execute_process(COMMAND ${TOOL} ${KERNEL} -o ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tavrine-image could not build the default image from ${KERNEL}")
endif()
message(STATUS "Default image: ${OUTPUT}/loader.elf")
