// What lumenade-cli says about itself: the help of the whole tool and of each command, the
// version, and the short reminder after a usage error.
#pragma once

#include "CliOptions.h"

#include <string>

namespace lmd::cli {

// --help, -h and "help" without a command.
std::string HelpText();
// "help COMMAND" and "COMMAND --help"; empty for a word that is no command.
std::string CommandHelp(const std::string& command);
// --version.
std::string VersionText();
// Printed on stderr after a usage error's message: the synopsis of the command the user
// typed (of every command when it is none) and where to find more.
std::string UsageHint(const std::string& command);

// The "help" command: the whole help, or one command's; a word that is no command is a usage
// error.
int RunHelp(const tCliOptions& o);

} // namespace lmd::cli
