// A stand-in for NVIDIA's H.265 encoder, for machines without the hardware.
//
// The program creates "nvh265enc" by name, sets "qp-const" on it and saves its
// settings as a preset; encodebin later picks the encoder that can load that
// preset. This element offers the same name, the preset interface and the
// "qp-const" property, and encodes with x265enc at speed-preset ultrafast, the
// property driving x265's constant quantiser.
#pragma once

namespace zyr_test {

// Registers the element "nvh265enc" in this process only (idempotent).
// Requires gst_init.
void register_nvh265enc_standin();

}  // namespace zyr_test
