#pragma once
// Dialog 2003, the configuration dialog, as its template describes it: a
// modal pop-up with caption and system menu, laid out in dialog units of its
// font (a horizontal unit is a quarter of the font's average letter width, a
// vertical one an eighth of its height). Every front-end's dialog is built
// from this one description.

inline constexpr int kConfigureDialogId = 2003;
inline constexpr const char* kConfigureDialogCaption = "About Gambolix Screensavers";
inline constexpr const char* kConfigureDialogFont = "MS Sans Serif";
inline constexpr int kConfigureDialogFontPoints = 8;
inline constexpr int kConfigureDialogWidth = 172;
inline constexpr int kConfigureDialogHeight = 129;

enum class DialogControlKind { DefaultPushButton, BlackFrame, CentredText, AutoCheckBox };

struct DialogControl {
  int id;
  DialogControlKind kind;
  const char* text;  // null for none
  int x, y, width, height;
};

inline constexpr int kIdOk = 1;               // stores the setting and closes the dialog
inline constexpr int kIdPictureFrame = 1006;  // bitmap 102 is drawn into it
inline constexpr int kIdPictureText = 1007;   // the caption under the picture
inline constexpr int kIdSoundBox = 1010;      // the sound setting

// In the template's order, which is also the focus order.
inline constexpr DialogControl kConfigureDialogControls[] = {
    {kIdOk, DialogControlKind::DefaultPushButton, "OK", 62, 108, 50, 14},
    {kIdPictureFrame, DialogControlKind::BlackFrame, nullptr, 25, 7, 120, 70},
    {kIdPictureText, DialogControlKind::CentredText, "A Gambolix Screensaver", 27, 81, 118, 8},
    {kIdSoundBox, DialogControlKind::AutoCheckBox, "Sound Effects", 59, 93, 61, 10},
};
