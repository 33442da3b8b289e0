# Cross toolchain for the loader: Debian's mipsel-linux-gnu compilers, used freestanding.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
include(${CMAKE_CURRENT_LIST_DIR}/cross-tools.cmake)
set(CMAKE_C_COMPILER ${TAVRINE_CROSS_GCC})
set(CMAKE_CXX_COMPILER ${TAVRINE_CROSS_GXX})
set(CMAKE_ASM_COMPILER ${TAVRINE_CROSS_GCC})
set(CMAKE_AR ${TAVRINE_CROSS_AR})
set(CMAKE_RANLIB ${TAVRINE_CROSS_RANLIB})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The compiler checks read this file again in projects of their own: the same tools there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${TAVRINE_CROSS_TOOL_VARIABLES})
