# Where the build puts what one part of it makes and another part uses. Everything lies under
# TAVRINE_BUILD_DIR, the host project's build folder; the nested target project is given the same
# folder and includes this file too, so that both sides agree.
include_guard(GLOBAL)

if(NOT TAVRINE_BUILD_DIR)
  message(FATAL_ERROR "artifact-paths.cmake: TAVRINE_BUILD_DIR is not set")
endif()

# The nested target project's build folder.
set(TAVRINE_TARGET_BINARY_DIR ${TAVRINE_BUILD_DIR}/target)

# The loader kit that tavrine-image links every image from: startup.o (first in every link), the
# archive of every other loader object (named after its target, tavrine-loader) and the linker script.
set(TAVRINE_LOADER_KIT_DIR ${TAVRINE_BUILD_DIR}/lib/tavrine)
set(TAVRINE_LOADER_KIT_STARTUP ${TAVRINE_LOADER_KIT_DIR}/startup.o)
set(TAVRINE_LOADER_KIT_ARCHIVE ${TAVRINE_LOADER_KIT_DIR}/libtavrine-loader.a)
set(TAVRINE_LOADER_KIT_LINKER_SCRIPT ${TAVRINE_LOADER_KIT_DIR}/loader.ld)

# The sample kernel: the target side compiles its kit (the archive, named after its target
# tavrine_sample_kernel, and the linker script); the host side links and seals the kernel from it.
set(TAVRINE_SAMPLE_KERNEL_KIT_DIR ${TAVRINE_TARGET_BINARY_DIR}/samples)
set(TAVRINE_SAMPLE_KERNEL_KIT_ARCHIVE ${TAVRINE_SAMPLE_KERNEL_KIT_DIR}/libtavrine_sample_kernel.a)
set(TAVRINE_SAMPLE_KERNEL_KIT_LINKER_SCRIPT ${TAVRINE_SAMPLE_KERNEL_KIT_DIR}/sample_kernel.ld)
set(TAVRINE_SAMPLE_KERNEL_BIN ${TAVRINE_BUILD_DIR}/samples/sample_kernel.bin)
set(TAVRINE_SAMPLE_KERNEL_ELF ${TAVRINE_BUILD_DIR}/samples/sample_kernel.elf)

# The default image (loader.elf, loader.bin, loader.debug.elf), built from the sample kernel.
set(TAVRINE_DEFAULT_IMAGE_DIR ${TAVRINE_BUILD_DIR}/image)

# The small MIPS programs that the simulator's tests boot.
set(TAVRINE_SIM_FIXTURE_DIR ${TAVRINE_TARGET_BINARY_DIR}/tests/sim/fixtures)

# The console test program (console_table_program.elf), which the console's tests boot.
set(TAVRINE_CONSOLE_TEST_PROGRAM_DIR ${TAVRINE_TARGET_BINARY_DIR}/tests/console)

# The benchmark's baseline programs (baseline-<variant>.elf and .bin), and where its table goes.
set(TAVRINE_BENCH_BASELINE_DIR ${TAVRINE_TARGET_BINARY_DIR}/bench)
set(TAVRINE_BENCH_OUTPUT_DIR ${TAVRINE_BUILD_DIR}/bench)
