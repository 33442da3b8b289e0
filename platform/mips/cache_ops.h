/*
 * The cache line sync, for assembly routines: for each 32-byte line from `line` up to, not
 * including, `stop`, a primary data cache hit write-back-invalidate, then a primary instruction
 * cache hit invalidate, in ascending order; the comparison comes before each line, so an empty
 * range makes no cache operation. Both registers hold line addresses; `line` is advanced.
 * Include from .S files only, inside `.set noreorder`.
 */
#ifndef TAVRINE_PLATFORM_MIPS_CACHE_OPS_H
#define TAVRINE_PLATFORM_MIPS_CACHE_OPS_H

#include "platform/memory_map.h"

#define CACHE_HIT_WRITEBACK_INVALIDATE_D 0x15
#define CACHE_HIT_INVALIDATE_I 0x10

.macro sync_cache_lines line, stop
.Lsync_next\@:
	beq	\line, \stop, .Lsync_done\@
	 nop
	cache	CACHE_HIT_WRITEBACK_INVALIDATE_D, 0(\line)
	cache	CACHE_HIT_INVALIDATE_I, 0(\line)
	b	.Lsync_next\@
	 addiu	\line, \line, TAVRINE_CACHE_LINE_SIZE
.Lsync_done\@:
.endm

#endif
