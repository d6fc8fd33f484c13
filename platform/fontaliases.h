#pragma once
// The font families that projects and media records name (the fonts of the
// system the shows were made on) mapped to the fonts installed with the
// program, through fontconfig aliases added to the process's font
// configuration before the first font is matched.

// Adds the aliases of the resource ":/fonts/fontaliases.conf" (once per
// process); false, with the reason logged, when they could not be added.
bool installFontAliases();
