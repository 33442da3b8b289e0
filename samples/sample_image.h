/*
 * The sample kernel's image: its linked bytes from TAVRINE_KERNEL_LOAD_ADDRESS, ending in one
 * 32-bit little-endian word that holds the CRC-32 (samples/crc32.h) of every byte before it. The
 * link stores the placeholder there; sealing replaces it with the checksum. Plain #defines, read
 * by the linker script as well as by C++.
 */
#ifndef TAVRINE_SAMPLES_SAMPLE_IMAGE_H
#define TAVRINE_SAMPLES_SAMPLE_IMAGE_H

/* "SEAL" read as a little-endian word: marks an image whose checksum has not been stored yet. */
#define SAMPLE_CHECKSUM_PLACEHOLDER 0x4C414553
#define SAMPLE_CHECKSUM_SIZE 4

#endif
