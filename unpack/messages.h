// The loader's own messages, printed as formats without arguments except the start message.
#pragma once

extern const char banner_line[];
extern const char attribution_line[];
extern const char bad_properties_message[];
extern const char system_halted_message[];
extern const char decompressing_message[];
extern const char done_message[];
extern const char failed_message[];
extern const char data_error_message[];
extern const char starting_kernel_format[];
