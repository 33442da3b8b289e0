// The sample kernel's check of its own loaded bytes against the checksum that sealing stored in
// its last word (samples/sample_image.h).
#pragma once

bool image_is_intact();
