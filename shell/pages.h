#pragma once
// The two pages of the main window's page area: the start page (recent
// projects) and the play page (canvases and panels).

#include "shell/playpage.h"
#include "shell/startpage.h"
