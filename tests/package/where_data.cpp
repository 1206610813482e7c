// Prints where the program looks for its data, as the window works it out at start-up. The
// package test copies this probe beside the unpacked programs and runs it there.
#include "services/Product.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uHelp.h"

#include <iostream>

int main() {
    lmd::InitRunMode();
    lmd::HelpInit(lmd::ConfigFilePath(), lmd::HelpSitePath);
    std::cout << "app " << lmd::AppFolder() << '\n'
              << "skins " << lmd::SkinsFolder() << '\n'
              << "help " << lmd::HelpFilePath() << '\n';
    return 0;
}
