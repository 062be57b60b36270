// The entry sequence every program shares: open the log file, register the window classes
// "NOSDISPLAY", "NRXSOUNDINPUT" and "NRXSOUNDOUTPUT" (in this order), run the program body.
//
// Contract:
// - NProgramEntry makes the toolkit's application object when none exists yet (toolkit
//   options are taken out of argv before the body sees it), opens "nerix.log" in the
//   current directory (its end line is written when the entry returns). A demo's entry
//   returns 1 whatever its body did; another program's entry returns the body's result,
//   which is its exit status.
// - When a class cannot be registered the entry returns at once, without running the body:
//   0 for a demo (its failure value), 1 (a failure status) for another program, whose 0
//   would tell the shell that it succeeded. In classic mode every kind returns 0 there.
// - The two sound classes start with default handling; the sound devices put their
//   handler procedure in place with SetClassProc (window.h) before they create a handler
//   window.
// - When the body returns, windows it left open on this thread are destroyed and the
//   classes are unregistered, so the entry can run again in the same process (tests do).
#pragma once

#include "platform/window.h"

using NProgramBody = int (*)(int argc, char** argv);

enum class NProgramKind { Demo, Program };

int NProgramEntry(int argc, char** argv, NProgramBody body, NProgramKind kind);

namespace platform {
// Registers the three classes of the entry sequence; 0 when one fails (earlier ones stay).
int RegisterProgramClasses();
void UnregisterProgramClasses();
}  // namespace platform
