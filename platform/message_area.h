// The strings that the loader prints live in the image's message area: each on a 4-byte boundary,
// followed by its NUL and zero fill, and never merged with another string (the linker would share
// suffixes and the empty string would vanish into another string's NUL). On the host the
// attribute is empty.
#pragma once

#if defined(__mips__)
#define TAVRINE_MESSAGE __attribute__((section(".tavrine.messages"), aligned(4)))
#else
#define TAVRINE_MESSAGE
#endif
