#pragma once
// The registrations every test program gets without asking, as the program's
// start-up makes them, for the floors the test program links: the media
// kinds, the command factories, the model's and the commands' answers to
// lower floors' hooks, the question and shortcut services, the time-effect
// kinds, the kinds' library pages, the effect panel bodies and the office
// runner's converters. The services a floor's install makes beyond these
// (the project manager, the library's hooks, the network's services, ...) a
// test installs itself, with the floor's install function.
//
// Every GoogleTest program runs this before its first case; a peer program
// without GoogleTest calls it once its application object exists.
void installTestRegistrations();

// The whole install of every floor the test program links, lowest first, as
// the program's start-up runs them before it makes the main window. For tests
// that need the services a floor's start-up makes (the project manager, the
// library's pages, ...); call once the application object exists.
void installLinkedFloors();
