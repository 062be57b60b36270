// The viewer's program body, run by the shared program entry (which has opened the log and
// registered the platform's window classes): read the placements, create and start the main
// window (a refused start ends the program with status 1), show it, open the file named on
// the command line, run the message loop, and when it ends write the four placements to the
// profile.
#pragma once

int ViewerMain(int argc, char** argv);
