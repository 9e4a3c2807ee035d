#pragma once
// Secret Service for tests without a desktop: a private D-Bus session bus, started once
// per test process (DBUS_SESSION_BUS_ADDRESS names it from then on), on which each
// KeyringSession runs its own gnome-keyring daemon with a fresh, unlocked login keyring.
//
// One bus for the whole process because GLib keeps one session bus connection per
// process: a bus that went away would leave later tests talking to a closed connection.
// A test that needs no session bus at all must run in a fresh process.

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"

namespace kx::test {

// The process's test bus, started on first use; stopped when the process exits. The bus
// starts nothing on demand, so between KeyringSessions it offers no Secret Service.
const std::string& testBusAddress();

class KeyringSession {
 public:
  // Throws when the daemon does not offer an unlocked default collection within 10 s.
  KeyringSession();
  ~KeyringSession();
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  // Ends the daemon while the bus stays up, as when it crashes.
  void stop();

 private:
  TempDir dir_;
  pid_t daemon_ = -1;
};

}  // namespace kx::test
