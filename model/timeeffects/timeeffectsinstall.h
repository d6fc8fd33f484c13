#pragma once
// The time-line effects' start-up: their kinds and curves, and the services
// they give the program's file items. Called once by the program's start-up,
// beside the model's.
void installTimeEffects();
