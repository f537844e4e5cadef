#pragma once
// What an actor instance sees of the show it plays in: the values the design
// keeps per process and per show, each by reference. The Viewer owns them all
// and hands this to every instance it starts.
class Display;
class RandomGenerator;
class Services;
class ShowSounds;
class CoordMapping;
struct Cast;
struct MotionState;
struct PendingSounds;
struct ProcessState;
struct ProjectContent;
struct ShowParameters;

struct ShowContext {
  ShowParameters& show;
  // The rotated copies' flag and the one random generator.
  ProcessState& process;
  const CoordMapping& mapping;
  Cast& cast;
  // The actor catalogue and the sound buffers.
  const ProjectContent& project;
  MotionState& motion;
  PendingSounds& pendingSounds;
  ShowSounds& sounds;
  Display& display;
  Services& services;
};
