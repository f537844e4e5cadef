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

enum class DialogControlKind {
  DefaultPushButton,
  PushButton,
  BlackFrame,
  CentredText,
  AutoCheckBox
};

struct DialogControl {
  int id;
  DialogControlKind kind;
  const char* text;  // null for none
  int x, y, width, height;
};

inline constexpr int kIdOk = 1;               // stores the setting and closes the dialog
inline constexpr int kIdCancel = 2;           // closes it storing nothing (Esc, the close box)
inline constexpr int kIdPictureFrame = 1006;  // bitmap 102 is drawn into it
inline constexpr int kIdPictureText = 1007;   // the caption under the picture
inline constexpr int kIdSoundBox = 1010;      // the sound setting

// In the template's order, which is also the focus order: Cancel comes
// last, so that OK and the box keep their places in it.
inline constexpr DialogControl kConfigureDialogControls[] = {
    {kIdOk, DialogControlKind::DefaultPushButton, "OK", 31, 108, 50, 14},
    {kIdPictureFrame, DialogControlKind::BlackFrame, nullptr, 25, 7, 120, 70},
    {kIdPictureText, DialogControlKind::CentredText, "A Gambolix Screensaver", 27, 81, 118, 8},
    {kIdSoundBox, DialogControlKind::AutoCheckBox, "Sound Effects", 59, 93, 61, 10},
    {kIdCancel, DialogControlKind::PushButton, "Cancel", 91, 108, 50, 14},
};

// The movie chooser, a column of its own to the right of the controls above
// (the dialog grows by its width): the chosen movie's preview picture in a
// black frame, the movie's name under it, the path (empty: the library) and a
// button that opens a file chooser.
inline constexpr int kMovieChooserWidth = 132;

enum class MovieControlKind { PreviewFrame, Caption, PathEdit, ChooseButton };

struct MovieControl {
  int id;
  MovieControlKind kind;
  const char* text;  // null for none
  int x, y, width, height;
};

inline constexpr int kIdMoviePreview = 1020;  // the movie's preview picture
inline constexpr int kIdMovieCaption = 1021;  // the movie's name, or the library
inline constexpr int kIdMoviePath = 1022;     // the path, as stored under OK
inline constexpr int kIdMovieChoose = 1023;   // opens the file chooser

inline constexpr const char* kMovieLibraryCaption = "Movies of the library";

inline constexpr MovieControl kMovieChooserControls[] = {
    {kIdMoviePreview, MovieControlKind::PreviewFrame, nullptr, 177, 7, 120, 70},
    {kIdMovieCaption, MovieControlKind::Caption, kMovieLibraryCaption, 177, 81, 120, 8},
    {kIdMoviePath, MovieControlKind::PathEdit, nullptr, 177, 93, 86, 12},
    {kIdMovieChoose, MovieControlKind::ChooseButton, "Choose...", 265, 93, 32, 12},
};

// The session band, below the controls above (the dialog grows by its
// height): the minutes after which the next movie starts and after which the
// sound stops (0: never), and the schedule's rules, one a line. Where the
// movie chooser stands beside the controls, the schedule's text spans it too.
inline constexpr int kSessionBandHeight = 88;

enum class SessionControlKind { Label, MinutesEdit, ScheduleEdit };

struct SessionControl {
  int id;
  SessionControlKind kind;
  const char* text;  // null for none
  int x, y, width, height;
};

inline constexpr int kIdCycleLabel = 1030;
inline constexpr int kIdCycleMinutes = 1031;  // CycleMinutes, as stored under OK
inline constexpr int kIdQuietLabel = 1032;
inline constexpr int kIdQuietMinutes = 1033;  // QuietAfterMinutes, as stored under OK
inline constexpr int kIdScheduleLabel = 1034;
inline constexpr int kIdSchedule = 1035;  // the schedule's rules, one a line

// In focus order, after the controls above.
inline constexpr SessionControl kSessionControls[] = {
    {kIdCycleLabel, SessionControlKind::Label, "Next movie after minutes (0: never):", 7, 131, 128,
     8},
    {kIdCycleMinutes, SessionControlKind::MinutesEdit, nullptr, 137, 129, 28, 12},
    {kIdQuietLabel, SessionControlKind::Label, "Sound off after minutes (0: never):", 7, 146, 128,
     8},
    {kIdQuietMinutes, SessionControlKind::MinutesEdit, nullptr, 137, 144, 28, 12},
    {kIdScheduleLabel, SessionControlKind::Label, "Schedule: 22:00-07:00 = PATH, quiet", 7, 160,
     158, 8},
    {kIdSchedule, SessionControlKind::ScheduleEdit, nullptr, 7, 170, 158, 40},
};
