#pragma once

// The device's vibration motor, as an engine service: a device build installs its
// implementation with engine.SetService<DeviceVibration>(...); desktops and headless runs have
// none, and a one-shot vibration then does nothing.
class DeviceVibration {
 public:
  virtual ~DeviceVibration() = default;
  // One short vibration of the device's default strength and length.
  virtual void Vibrate() = 0;
};
