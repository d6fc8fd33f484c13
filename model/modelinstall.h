#pragma once
// The model floor's start-up. Called once by the program's start-up, in floor
// order (the time-line effects beside the model have their own,
// model/timeeffects/timeeffectsinstall.h).

// The model's own providers of model hooks: the black output's end and the
// preplan services the model answers.
void registerModelHooks();

// The model's hooks, then the project manager (made here) with the media
// path transform and project folder it provides, and the screenshot items'
// users.
void installModel();

// Each from its own source file.
void installBlackOutputCommand();
void installProjectManager();
void installScreenShotUsers();
