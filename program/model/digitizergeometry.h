#ifndef DIGITIZERGEOMETRY_H
#define DIGITIZERGEOMETRY_H

// Digitizer geometry: what the per-event path needs, without the program-wide
// shared objects.

constexpr int channelCount = 8;
constexpr int cellCount = 1024;
constexpr int eventRecordSize = 16388; // 4-byte header + channelCount * cellCount 16-bit words
constexpr int firstSample = 1; // word 0 of a channel is the stop cell
constexpr int lastSample = 995; // inclusive
constexpr int analysedSampleCount = 995;

#endif // DIGITIZERGEOMETRY_H
