// The editor's pages by name. GlobalData::requestedPage holds one of them, so code outside
// the editor (the right-click menu, say) can tell which page shows.
#pragma once

struct EditorPages
{
    enum Page
    {
        noPage = 0,
        addressTaken = 1,
        connecting = 2,
        mainPage = 4,
        noUnit = 5,
        presetPage = 30,
        firmwareUpdate = 40
    };
};
