#pragma once
// The effects floor's start-up: the effect catalogue and the codec of saved
// effect lists. Called once by the program's start-up, in floor order.
void installEffects();
