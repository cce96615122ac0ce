// The runner's trace: one JSON object a line after every frame body, with
// the frame, the virtual clock, the scene and its step, the players and
// their scores, the screenshot counter, the pointer when it did something and
// the record of the running scene.
#pragma once

#include <cstdint>
#include <cstdio>

struct SceneRecords;

// ms is the virtual clock at the start of the body; ran the scene the body
// dispatched (SceneId may have changed since, in a release step).
void WriteTraceLine(FILE* out, uint64_t ms, int ran, const SceneRecords& scenes);
