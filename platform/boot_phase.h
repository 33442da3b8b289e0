// The boot phase that a routine of the loader belongs to, which the boot cost benchmark counts
// apart. On the target the routine's code goes to the input section
// .text.phase.<phase>.<routine>: a section of its own, as -ffunction-sections gives every other
// function, so that the link still drops what no boot calls. boot/loader.ld.in gathers each
// phase between the symbols phase_<phase>_begin and phase_<phase>_end; assembly routines name
// the section in their .section directive. The phases: boot_steps (boot_main and the steps it
// runs), console, decoder_call (the wrapper around the SDK decoder), decoder (the C library
// routine that only the SDK decoder calls) and kernel_sync.
//
// Every routine of the loader's own declares its phase: the link counts the code that no phase
// claims as the SDK decoder's. On the host the attribute is empty.
#pragma once

#if defined(__mips__)
#define TAVRINE_BOOT_PHASE(phase, routine) \
  __attribute__((section(".text.phase." #phase "." #routine)))
#else
#define TAVRINE_BOOT_PHASE(phase, routine)
#endif
