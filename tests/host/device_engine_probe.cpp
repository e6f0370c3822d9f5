// Compiled against the device library alone by the test host.device_sees_no_engine,
// which passes when this include fails: the device never sees the engine.
#include "jsapi.h"
