// The element `zyrcompositor`: a bin around the stock "compositor" that places each
// incoming video stream at the position its tags give.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ZYR_COMPOSITOR (gst_zyr_compositor_get_type())
G_DECLARE_FINAL_TYPE(GstZyrCompositor, gst_zyr_compositor, GST, ZYR_COMPOSITOR, GstBin)

#define GST_TYPE_ZYR_COMPOSITOR_PAD_SINK (gst_zyr_compositor_pad_sink_get_type())
G_DECLARE_FINAL_TYPE(GstZyrCompositorPadSink, gst_zyr_compositor_pad_sink, GST, ZYR_COMPOSITOR_PAD_SINK, GstGhostPad)

G_END_DECLS

namespace zyr_compositor::zyrcompositor::imp {

// Creates the element's debug category; called once when the element is registered.
void init_debug_category();

}  // namespace zyr_compositor::zyrcompositor::imp
