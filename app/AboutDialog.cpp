/*
 * Builds the about box from its dialog template in the application's resources.
 */
#include "app/AboutDialog.h"

#include "app/Resource.h"

CAboutDialog::CAboutDialog(QWidget* parent) : CDialog(IDD_ABOUTBOX, OrvaneResources(), parent) {}
