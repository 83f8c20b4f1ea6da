// The music library's interface for its add-ons (the WMA add-on "basswma.dll"): an add-on
// decodes a format of its own and hands the library a source of 16-bit samples, which
// becomes an ordinary stream channel (syncs, DSPs, effects, spectrum, positions). The
// add-on links against the library, so both share one set of channels and one error code.
#pragma once

#include "platform/musiclib/MusicLibTypes.h"

extern "C" {

struct ORB_MusicLibSource {
  int Rate;                // frames per second
  int Chans;               // 1 or 2
  long long TotalFrames;   // the length; the stream ends there at the latest
  void* State;             // the add-on's own, handed back to the three procedures
  // Up to Frames frames of Chans interleaved samples into Out; fewer only at the end.
  long (*Read)(void* State, short* Out, long Frames);
  // Non-zero when the next Read starts at Frame.
  int (*Seek)(void* State, long long Frame);
  // Releases State; called once, when the channel is freed (or its creation fails).
  void (*Close)(void* State);
};

// A stream channel reading from Source (taken over: closed with the channel, or at once on
// failure); 0 with the error code set when the library is not initialised.
__attribute__((visibility("default"))) musiclib::DWORD ORB_MusicLibStreamCreateSource(const ORB_MusicLibSource* Source);
// Sets the calling thread's error code, as BASS_ErrorGetCode reports it.
__attribute__((visibility("default"))) void ORB_MusicLibSetError(int Code);

}
