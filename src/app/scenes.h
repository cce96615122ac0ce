// The five scene records, owned by the entry for the whole run and handed by
// reference to their scene's steps and draw function.
#pragma once

#include "scenes/closing/result.h"
#include "scenes/closing/staff.h"
#include "scenes/game/play.h"
#include "scenes/opening/logo.h"
#include "scenes/opening/title.h"

struct SceneRecords {
    LogoScene logo;
    TitleScene title;
    PlayScene play;
    ResultScene result;
    StaffScene staff;
};
