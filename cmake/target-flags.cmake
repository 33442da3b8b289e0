# Freestanding MIPS32r2 little-endian code whose .text holds instructions only: no PIC, no
# global-pointer data, no jump tables, no unwind tables, no library; every function in a section
# of its own, so that the link of an image keeps only what is called. Scheduled for the board's
# core, the MT7621's MIPS 1004Kc, and still for any MIPS32r2 processor. That tuning would also
# turn on branch-likely instructions, which MIPS32 deprecates: they stay off here, and the decoder
# alone takes them (cmake/decoder-flags.cmake), where the boot cost benchmark shows them paying;
# the rest of the boot runs the instructions it ran untuned.
set(TAVRINE_TARGET_FLAGS
  -march=mips32r2 -mtune=1004kc -mno-branch-likely
  -EL -mno-abicalls -fno-pic -G0 -mno-gpopt -msoft-float -mno-check-zero-division
  -ffreestanding -fno-builtin -fno-stack-protector -fno-common -fno-jump-tables
  -fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections
  -Wall -Wextra)
set(TAVRINE_TARGET_CXX_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)
add_compile_options(${TAVRINE_TARGET_FLAGS} "$<$<COMPILE_LANGUAGE:CXX>:${TAVRINE_TARGET_CXX_FLAGS}>")
set(CMAKE_C_FLAGS_RELEASE "-Os")
set(CMAKE_CXX_FLAGS_RELEASE "-Os")
set(CMAKE_ASM_FLAGS_RELEASE "")
set(TAVRINE_TARGET_LINK_FLAGS -nostdlib -static -Wl,--build-id=none -EL)

# tavrine_check_sections(<object library>): fails the build when any of its objects carries an
# allocated section other than code (.text*) and the loader's messages, with contents: no .data,
# .bss, .rodata, .sdata, jump tables or small-data sections.
function(tavrine_check_sections target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.sections-checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND}
      -DREADELF=${TAVRINE_CROSS_READELF}
      "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${target}>,|>"
      -P ${TAVRINE_SOURCE_DIR}/cmake/check-sections.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS $<TARGET_OBJECTS:${target}> ${TAVRINE_SOURCE_DIR}/cmake/check-sections.cmake
    VERBATIM)
  add_custom_target(${target}_sections ALL DEPENDS ${stamp})
  add_dependencies(${target}_sections ${target})
endfunction()

# tavrine_preprocess_linker_script(<template> <output> [INCLUDES <header>...] [DEFINES <macro>...]):
# makes a linker script from a template that takes its addresses and sizes from the project's
# headers (platform/memory_map.h and others), through the C preprocessor alone. INCLUDES are read
# ahead of the template (-include, relative to the source root), DEFINES set macros (-D). The
# script is remade whenever the template or any header it reads changes.
function(tavrine_preprocess_linker_script template output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "INCLUDES;DEFINES")
  cmake_path(ABSOLUTE_PATH template BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(flags)
  foreach(header IN LISTS arg_INCLUDES)
    list(APPEND flags -include ${header})
  endforeach()
  list(TRANSFORM arg_DEFINES PREPEND -D)
  cmake_path(GET output FILENAME name)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.d)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_C_COMPILER} -E -P -x c -undef -nostdinc -I${TAVRINE_SOURCE_DIR}
            ${flags} ${arg_DEFINES} -MD -MF ${depfile} -MT ${output} ${template} -o ${output}
    DEPENDS ${template}
    DEPFILE ${depfile}
    VERBATIM)
endfunction()
