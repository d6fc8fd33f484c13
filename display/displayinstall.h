#pragma once
// The displays' start-up: the project's display layout, the watch on the
// desktop's screens and the processor's cards. Called once by the program's
// start-up, in floor order.
void installDisplays();

// From display/processor/r6cardsmanager.cpp.
void installProcessorCardServices();
