// The main frame's toolbar bands and its status-bar panes, as tests and the frame name them. Constants only.
#pragma once

namespace Vuxo {

// The toolbars, in the order they are laid out; the address box and its buttons start a second row.
// Exactly one of the three tab bands (shares, transfer status, log) shows: the one of the selected tab.
enum BandId : int {
    kBandMain = 0xEB00,
    kBandAbout = 0xEB01,
    kBandAddressBox = 0xEB02,
    kBandAddress = 0xEB03,
    kBandShares = 0xEB04,
    kBandStatus = 0xEB05,
    kBandLog = 0xEB06,
};

// The status bar: the default pane, then speed, connections and the server's state.
enum StatusPane : int {
    kPaneDefault = 0,
    kPaneSpeed = 130,
    kPaneConnections = 131,
    kPaneRunning = 132,
};

} // namespace Vuxo
