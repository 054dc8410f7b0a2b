/*
 * Defines the process-wide flags, both off at start, and the two unit fonts that AssignUnitFonts
 * fills in.
 */
#include "Globals.h"

bool g_designLock = false;
bool g_showAllTxRx = false;

wxFont g_qelNameFont;
wxFont g_pinNumberFont;

void AssignUnitFonts()
{
    // Only the name font is underlined (the fifth argument).
    g_qelNameFont = wxFont(wxSize(8, 14), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, true,
                           "Courier New", wxFONTENCODING_DEFAULT);
    g_pinNumberFont = wxFont(wxSize(8, 12), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                             "Courier New", wxFONTENCODING_DEFAULT);
}
