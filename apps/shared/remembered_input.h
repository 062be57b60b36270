// The sound input a demo was last switched to, kept for its next start in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) as "nerix/PROGRAM.conf" holding
// one line "input=SETTING". A file that is missing, too long or damaged is ignored.
#pragma once

#include <string>

namespace demo {

// "$XDG_CONFIG_HOME/nerix", else "$HOME/.config/nerix"; empty when neither is an absolute path.
std::string ConfigFolder();

// The file of `program`'s remembered choice; empty without a configuration folder.
std::string RememberedInputPath(const std::string& program);

// The remembered setting, or empty when there is none that the cycle key could have chosen.
std::string LoadRememberedInput(const std::string& program);

// Writes the choice; false when it could not be kept.
bool SaveRememberedInput(const std::string& program, const std::string& setting);

}  // namespace demo
