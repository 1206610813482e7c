/*
 * Runs the stock registration and then packs 1 to 6 once, in that order, inside a static's
 * initializer that only the first call evaluates.
 */
#include "RegisterAll.h"

#include "FxStock.h"

namespace lmd {

void RegisterAllEffects() {
    static const bool done = [] {
        RegisterStockEffects();
        RegisterFxPack1();
        RegisterFxPack2();
        RegisterFxPack3();
        RegisterFxPack4();
        RegisterFxPack5();
        RegisterFxPack6();
        return true;
    }();
    (void)done;
}

} // namespace lmd
