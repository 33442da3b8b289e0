# Freestanding MIPS32r2 little-endian code whose .text holds instructions only: no PIC, no
# global-pointer data, no jump tables, no unwind tables, no library; every function in a section
# of its own, so that the link of an image keeps only what is called.
set(TAVRINE_TARGET_FLAGS
  -march=mips32r2 -EL -mno-abicalls -fno-pic -G0 -mno-gpopt -msoft-float -mno-check-zero-division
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
