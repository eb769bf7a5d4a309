// What the V4L2 readers (formats, sizes, rates, inputs, standards, DV timings) ask of a device
// node: its ioctls, one call. The open node answers from its driver (V4l2Node.h); tests answer from
// tables.
#pragma once

namespace media::gst {

class V4l2Device {
  public:
    // One ioctl with its argument as the kernel takes it: 0, or the errno the driver refused with.
    virtual int Ioctl(unsigned long request, void* argument) = 0;

  protected:
    ~V4l2Device() = default;
};

}  // namespace media::gst
