// The start of the window system: what Qt finds in the environment, and
// what the program does when Qt cannot open the display it is given.
#pragma once

// D-Bus, asked for the session bus when the environment names none
// (DBUS_SESSION_BUS_ADDRESS unset or empty) and there is none at
// $XDG_RUNTIME_DIR/bus, starts a bus of its own for the display
// ("dbus-launch --autolaunch") that outlives the program. Then the program,
// and what it starts, use no session bus: the address is set to "disabled:".
void UseNoLaunchedSessionBus();

// Watches Qt's start from its construction until Opened(). Where Qt cannot
// open the display it aborts the program (exit status 134) with notes about
// its plugins; instead the program writes
// "PROGRAM: cannot open the display (REASON); ADVICE" to standard error and
// ends with exit status 1. Qt's messages of a start that succeeds are passed
// on, as Qt gave them, at Opened().
class WindowSystemStart {
 public:
  WindowSystemStart(const char* program, const char* advice);
  ~WindowSystemStart();
  WindowSystemStart(const WindowSystemStart&) = delete;
  WindowSystemStart& operator=(const WindowSystemStart&) = delete;
  void Opened();

 private:
  bool watching_ = true;
};
