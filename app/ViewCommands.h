#pragma once

// The viewer's own commands beyond File Open and About: placing the image (View
// menu), views and keyboard turns, the readout, contrast (Image menu), export and the
// Controls window. Registered once with the application's router; each finds the
// frame and view through the application when it runs.

class COrvaneApp;

void RegisterViewCommands(COrvaneApp& app);
void RegisterContrastCommands(COrvaneApp& app);
void RegisterExportCommands(COrvaneApp& app);

// Applies the kept settings to a newly made frame and view: "Settings/FitToWindow"
// (automatic unless set, as ApplyVolumePlacement), "Settings/MouseZoomAndPan" and
// "Settings/Readout" (off unless set).
void ApplyViewSettings(COrvaneApp& app);
// Fits the view to the window for a newly opened volume when "Settings/FitToWindow"
// says so, or, unset, when the volume is of a scanner format rather than a .dat file.
void ApplyVolumePlacement(COrvaneApp& app);
