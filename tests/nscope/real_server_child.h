// The child processes of the real-server test: NScope runs (and one playback run) inside
// this test program, started as `test_nscope --real-server-child=NAME FOLDER` by the test.
// Each child works in FOLDER and writes its verdict to NAME.result there: "ok", or what
// went wrong.
#pragma once

#include <string>

inline constexpr const char* kRealServerChildOption = "--real-server-child=";
inline constexpr const char* kChildRecord = "record";  // keeps a block of the tone and its picture
inline constexpr const char* kChildBrief = "brief";    // four ticks and quit
inline constexpr const char* kChildOutlive =
    "outlive";  // records, then runs on while the server goes away
inline constexpr const char* kChildPlayback = "playback";  // plays samples, checks their order

// Runs the named child through the program entry; the process's exit status.
int RunRealServerChild(const std::string& name, const std::string& folder, char* program);
