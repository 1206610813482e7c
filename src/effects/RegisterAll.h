// Fills the effect registry at start-up: the stock effects, then the six effect packs, in
// this fixed order (lists of effects show it, and the first of equal names wins).
#pragma once

namespace lmd {

void RegisterFxPack1(); // colour effects
void RegisterFxPack2(); // soften, blur, sharpen
void RegisterFxPack3(); // bloom and stars
void RegisterFxPack4(); // picture frame
void RegisterFxPack5(); // sketch
void RegisterFxPack6(); // render, diffuse, radial and frame effects

// Registers everything once; later calls do nothing.
void RegisterAllEffects();

} // namespace lmd
