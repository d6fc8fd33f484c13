#pragma once
// Connects the table editor to the rest of the program at start-up: the table
// item's renderer. The library's table page registers with the kinds' pages
// (registerTablePage(), panels/panelsinstall.h).

void installTableServices();
