#pragma once
// The runner's start-up: every converter registered under the open kind it
// handles, before the runner takes its first message. Called once by the
// runner's entry; test programs that link the converters get the same
// registrations (tests/floorregistrations.h).
void installOfficeConverters();
