// A line in the program's log ("nerix.log", opened by the program entry) for what a user
// needs to know afterwards: a sound source lost, a data file found nowhere. Lines carry the
// time like the log's own lines. Nothing is written while no entry runs or in classic mode.
#pragma once

namespace platform {

void WriteLogLine(const char* text);

}  // namespace platform
