/*
 * Holds the loader's console texts, which the boot steps pass to console_printf as formats.
 */
#include "unpack/messages.h"

#include "platform/message_area.h"

TAVRINE_MESSAGE extern const char banner_line[] = "\n\nTavrine kernel loader for MIPS based SoC\n";
TAVRINE_MESSAGE extern const char attribution_line[] = "Copyright (C) 2026 The Tavrine developers\n";
TAVRINE_MESSAGE extern const char bad_properties_message[] = "Incorrect LZMA stream properties!\n";
TAVRINE_MESSAGE extern const char system_halted_message[] = "\nSystem halted!\n";
// No newline, so that done_message, or failed_message and then data_error_message, continues the
// same line.
TAVRINE_MESSAGE extern const char decompressing_message[] = "Decompressing kernel... ";
TAVRINE_MESSAGE extern const char done_message[] = "done!\n";
TAVRINE_MESSAGE extern const char failed_message[] = "failed, ";
TAVRINE_MESSAGE extern const char data_error_message[] = "data error!\n";
// Takes the kernel address, padded with zeros to eight hex digits: 0x1000 shows as 00001000.
TAVRINE_MESSAGE extern const char starting_kernel_format[] = "Starting kernel at %08x...\n\n";
