#pragma once
// Play, pause and stop of a program, one encoding for the whole program: the
// play control of a canvas, the program commands, the LAN play synchronisation
// and the program's own announcement on the bus (1261) all carry these values.

enum E_PlayCommand : int { PlayCommandPlay = 0, PlayCommandPause = 1, PlayCommandStop = 2 };
