// The device dispatch: the operations through which the rest of the server
// drives its fax lines without asking which device kind is configured
// (Settings().device_kind). Each forwards to the CAS side (kinds 1, 3, 4) or
// to the Gamma Fax side (kind 2); kind 0 does nothing and answers false.
#pragma once

namespace server {

// True when the configured device can serve the server. No device side is
// built in yet, so every kind answers false and a configured server ends
// after its start-up with exit code 0.
bool DevicePresent();

}  // namespace server
