#pragma once
// The show's sounds: the background track and three effects are written to
// temporary files in a private directory made for the show, the track is
// started, the effects that the motion behaviours request are played once per
// frame, and at the end everything written is removed again.
#include <string>

class Viewer;

// Writes the sounds and starts the background track (Initialise calls it once,
// after the actor instances and the frame timer). With sound off the four
// buffers are freed and nothing is written or played. A wave track drops the
// effects. When a file cannot be written in full, the shortfall is shown, the
// end of the program is requested with code 0, what was written is removed
// and the rest is skipped. True when everything due was written.
bool WriteAndStartSounds(Viewer& viewer);

// Plays the requested effects (bounce, appear, exit, in this order, so the
// last one requested is heard) and clears every request, including those for
// effects the show does not have. Runs once per frame.
void PlaySounds(Viewer& viewer);

// Stops the background track and removes the files written for `viewer` and
// their directory (Deinitialise calls it; a second call does nothing more).
void StopAndRemoveSounds(Viewer& viewer);

// Removes every temporary sound file this process wrote and their
// directories. Uses only async-signal-safe calls, so a signal handler may
// call it; it also runs at process exit.
void RemoveTemporarySoundFiles();

// On SIGTERM and SIGINT, removes the temporary sound files and then lets the
// signal take its former course. A signal that was ignored stays ignored.
// Done by itself when the first sound directory is made; a front-end that
// installs its own handlers later should call RemoveTemporarySoundFiles.
void InstallSoundCleanupSignalHandlers();

// The private directory holding `viewer`'s sound files; empty when none.
std::string SoundDirectory(const Viewer& viewer);
