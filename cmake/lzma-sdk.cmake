# The LZMA SDK sources that the loader's decoder, the host decoders and tavrine-image's encoder are
# compiled from: Debian's lzma-dev installs SDK 9.22 here. The decoder wrapper
# unpack/lzma_in_place.c is written against 9.22's decoder state and calls, so another version is
# refused at configure time rather than built into a loader that might decode differently.
include_guard(GLOBAL)

set(TAVRINE_LZMA_SDK_DIR /usr/include/lzma)

set(tavrine_lzma_sdk_version_header ${TAVRINE_LZMA_SDK_DIR}/7zVersion.h)
if(NOT EXISTS ${tavrine_lzma_sdk_version_header})
  message(FATAL_ERROR "${tavrine_lzma_sdk_version_header}: missing; the LZMA SDK 9.22 sources come "
                      "with Debian's lzma-dev package, which ./scripts/setup installs")
endif()
file(STRINGS ${tavrine_lzma_sdk_version_header} tavrine_lzma_sdk_version REGEX "^#define MY_VERSION ")
if(tavrine_lzma_sdk_version MATCHES "^#define MY_VERSION \"([^\"]*)\"")
  set(tavrine_lzma_sdk_version "version ${CMAKE_MATCH_1}")
else()
  set(tavrine_lzma_sdk_version "no MY_VERSION string")
endif()
# Debian's 9.22 calls itself "9.22 beta".
if(NOT tavrine_lzma_sdk_version MATCHES "^version 9\\.22( .*)?$")
  message(FATAL_ERROR "${tavrine_lzma_sdk_version_header}: the LZMA SDK there is not version 9.22 "
                      "(${tavrine_lzma_sdk_version}); the decoder wrapper unpack/lzma_in_place.c is "
                      "written against 9.22")
endif()
