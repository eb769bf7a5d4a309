// Counts the media layer's live objects, so that tests can see every reference was given back.
#pragma once

namespace media::gst {

class LiveObject {
  public:
    LiveObject();
    LiveObject(const LiveObject&);
    ~LiveObject();
    LiveObject& operator=(const LiveObject&) = default;
};

int LiveObjectCount();

}  // namespace media::gst
