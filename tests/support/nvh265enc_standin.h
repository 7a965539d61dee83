// A stand-in for NVIDIA's H.265 encoder, for machines without the hardware.
//
// The program creates "nvh265enc" by name, sets "qp-const" on it and saves its
// settings as a preset; encodebin later picks the encoder that can load that
// preset. This element offers the same name, the preset interface and the
// "qp-const" property, and encodes with x265enc at speed-preset ultrafast, the
// property driving x265's constant quantiser.
#pragma once

#include <gst/gst.h>

#include <chrono>

namespace zyr_test {

// Registers the element "nvh265enc" in this process only (idempotent), or,
// given a plug-in, as a feature of that plug-in. Requires gst_init.
void register_nvh265enc_standin(GstPlugin* plugin = nullptr);

// Makes every stand-in encoder of this process take at least `per_frame` for
// each picture, as hardware of a given speed would. A test that needs a render
// still under way after a step of its own (a cancel, a kill, a source removed)
// paces the encoder; without it the render of a small test picture may be over
// before the first progress report on a fast machine.
void pace_nvh265enc_standin(std::chrono::microseconds per_frame);

// Makes every stand-in encoder of this process hang, as hardware can, once it
// has taken `after_pictures` pictures: from then on it passes nothing on, not
// even the end of stream, and posts nothing. A negative number ends the hang.
void stall_nvh265enc_standin(int after_pictures);

// Makes every stand-in encoder of this process hold, once it has taken
// `after_pictures` pictures, the streaming thread that brings the next one:
// the thread does not return, as a call into hung hardware does, and the
// pipeline's stop waits on it. A negative number lets the held threads go.
void hold_nvh265enc_standin(int after_pictures);

// How many streaming threads the stand-in encoders hold now.
int nvh265enc_standin_held();

}  // namespace zyr_test
