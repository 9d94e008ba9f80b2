// A Direct3D 9 device that records every call the host makes, for tests of
// call order. Objects it hands out are reference counted and named, so the
// log reads like the host's algorithm ("Release target_texture#1").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "d3d9_api.h"

namespace fake {

class RecordingDevice;

struct CallLog {
    std::vector<std::string> calls;
    // Called with each entry before it is logged; what it returns (when not
    // empty) is logged first, e.g. text the host printed in between.
    std::function<std::string(const std::string& call)> probe;
    void Add(const std::string& call);
    // The entries that start with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const;
    int Count(const std::string& prefix) const;
};

// What the fake answers; every result defaults to success.
struct DeviceBehaviour {
    HRESULT begin_scene = S_OK;
    HRESULT create_pixel_shader = S_OK;
    bool texture_creation_fails = false;
    // Called at the end of Present with the number of presents so far.
    std::function<void(int)> on_present;
};

IDirect3DDevice9* CreateRecordingDevice(CallLog* log, DeviceBehaviour behaviour = {});

// A Direct3D object whose CreateDevice hands out a recording device, or none.
IDirect3D9* CreateRecordingDirect3D(CallLog* log, bool device_available,
                                    DeviceBehaviour behaviour = {});

// Objects of the fakes not yet freed by their last Release.
int LiveFakeObjects();

}  // namespace fake
