# The cross tools for little-endian MIPS, found once for both projects: the host project finds them
# and hands the paths to the nested target project, whose toolchain file includes this file too
# (and then finds nothing again). Every CMake file calls a cross tool through these variables.
include_guard(GLOBAL)

set(tavrine_cross_prefix mipsel-linux-gnu-)

# tavrine_find_cross_tool(<variable> <tool> <what it is> <Debian package>)
function(tavrine_find_cross_tool variable tool what package)
  find_program(${variable} ${tavrine_cross_prefix}${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "${tavrine_cross_prefix}${tool} (${what}) was not found on the PATH: it comes "
                        "with Debian's ${package} package, which ./scripts/setup installs")
  endif()
endfunction()

tavrine_find_cross_tool(TAVRINE_CROSS_GCC gcc "the C compiler and assembler" gcc-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_GXX g++ "the C++ compiler" g++-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_LD ld "the linker" binutils-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_AR ar "the archiver" binutils-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_RANLIB ranlib "the archive indexer" binutils-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_OBJCOPY objcopy "the object copier" binutils-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_NM nm "the symbol lister" binutils-mipsel-linux-gnu)
tavrine_find_cross_tool(TAVRINE_CROSS_READELF readelf "the ELF reader" binutils-mipsel-linux-gnu)

# What the host project passes on to the target project.
set(TAVRINE_CROSS_TOOL_VARIABLES
  TAVRINE_CROSS_GCC TAVRINE_CROSS_GXX TAVRINE_CROSS_LD TAVRINE_CROSS_AR TAVRINE_CROSS_RANLIB
  TAVRINE_CROSS_OBJCOPY TAVRINE_CROSS_NM TAVRINE_CROSS_READELF)
