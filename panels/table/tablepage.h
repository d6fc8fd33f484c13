#pragma once
// Connects the table editor to the rest of the program at start-up: the table
// item's renderer and the library's table page.

void installTableServices();
